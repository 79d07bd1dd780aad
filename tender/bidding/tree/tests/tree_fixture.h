// The controller with its navigation tree in an offscreen main window, and bills read into
// its working document the way an opening leaves them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/tree/tree.h"

namespace tendrix::test {

class TreeFixture : public ::testing::Test {
 protected:
  // The application ends with the suite, before the process's exit takes Qt's own statics.
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tendrix_tree_tests";
    static char* argv[] = {name, nullptr};
    s_application = std::make_unique<QApplication>(argc, argv);
    EXPECT_TRUE(platform::ui::InstallQtMessagePump());
  }
  static void TearDownTestSuite() { s_application.reset(); }
  void TearDown() override {
    platform::ui::DialogScript::Deactivate();
    controller.reset();
    window.reset();
  }

  void start(bool exchangeMode) {
    window = std::make_unique<QMainWindow>();
    window->resize(900, 500);
    controller = std::make_unique<TenDrix>();
    controller->setTreeFactory([](TenDrix& owner, QWidget* parent) -> TX_TreeView* { return new TX_Tree(owner, parent); });
    QObject::connect(controller.get(), &TenDrix::documentActionsEnabled, [this](bool on) { actions = on ? 1 : 0; });
    controller->fileOperations().settings().bidder.name1 = QStringLiteral("Musterbau GmbH");
    controller->setMainWindow(window.get(), exchangeMode);
    window->show();
  }

  // The document as given, then the views rebuilt as after an opening.
  void load(const std::string& xml) {
    ASSERT_TRUE(controller->fileState().document.ReadBytes(xml, "inline"));
    controller->askCompanyData();
  }

  TX_Tree& tree() const { return *static_cast<TX_Tree*>(controller->tree()); }
  TX_ItemRow& row(const char* id) const {
    TX_ItemRow* found = tree().rowFor(controller->fileState().document.FindById(id));
    if (!found) throw std::runtime_error(std::string("no row for ") + id);
    return *found;
  }
  static std::string text(const QTreeWidgetItem& item, int column) { return item.text(column).toStdString(); }

  std::unique_ptr<QMainWindow> window;
  std::unique_ptr<TenDrix> controller;
  int actions = -1;  // the last documentActionsEnabled, -1 before any
  static inline std::unique_ptr<QApplication> s_application;
};

// A bill: the BoQ's info and body as given.
inline std::string treeBill(const std::string& body, const std::string& award = {}) {
  return "<GAEB><Award>" + award + "<BoQ ID=\"B1\"><BoQInfo><Name>LV-1</Name><LblBoQ>Schule</LblBoQ></BoQInfo><BoQBody>" +
         body + "</BoQBody></BoQ></Award></GAEB>";
}

inline std::string described(const std::string& outline, const std::string& complements = {}) {
  return "<Description><CompleteText><DetailTxt><Text><p><span>Langtext</span></p></Text>" + complements +
         "</DetailTxt><OutlineText><OutlTxt><TextOutlTxt><p><span>" + outline +
         "</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText></Description>";
}

inline std::string bidderComplement() {
  return "<TextComplement MarkLbl=\"1\" Kind=\"Bidder\"><ComplBody></ComplBody></TextComplement>";
}

}  // namespace tendrix::test
