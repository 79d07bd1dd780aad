// The controller with its tree and the forms in an offscreen main window, a bill read into
// its working document the way an opening leaves it, and the shown form by its class.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/gaeb/model/element.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/forms/form_factory.h"
#include "tender/bidding/tree/tree.h"

namespace tendrix::test {

class FormFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tendrix_forms_tests";
    static char* argv[] = {name, nullptr};
    s_application = std::make_unique<QApplication>(argc, argv);
    EXPECT_TRUE(platform::ui::InstallQtMessagePump());
  }
  static void TearDownTestSuite() { s_application.reset(); }
  void TearDown() override {
    platform::ui::DialogScript::Deactivate();
    // The window first: its forms store their last entries through the controller as it closes.
    window.reset();
    controller.reset();
    // Forms left for deletion by the event loop, which a test does not return to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void start(const std::string& xml, bool framework = false) {
    window = std::make_unique<QMainWindow>();
    window->resize(1000, 800);
    controller = std::make_unique<TenDrix>();
    controller->setApplication(s_application.get());
    controller->setTreeFactory([](TenDrix& owner, QWidget* parent) -> TX_TreeView* { return new TX_Tree(owner, parent); });
    controller->setFormFactory(createForm);
    controller->setComplementEditor(runComplementEditor);
    controller->fileOperations().settings().bidder.name1 = QStringLiteral("Musterbau GmbH");
    controller->fileState().calc.framework = framework;
    controller->setMainWindow(window.get(), false);
    window->show();
    ASSERT_TRUE(controller->fileState().document.ReadBytes(xml, "inline"));
    // The totals as an opening leaves them.
    if (GaebElement* boq = controller->fileState().document.Find("Award/BoQ"))
      TX_Totals(controller->fileState().calc).calculateBoQ(*boq, true);
    controller->askCompanyData();
  }

  TX_Tree& tree() const { return *static_cast<TX_Tree*>(controller->tree()); }
  GaebElement& element(const char* id) const {
    GaebElement* found = controller->fileState().document.FindById(id);
    if (!found) throw std::runtime_error(std::string("no element ") + id);
    return *found;
  }
  // Selects the element's row as a click does; the controller shows its form.
  void select(const char* id) {
    TX_ItemRow* row = tree().rowFor(&element(id));
    if (!row) throw std::runtime_error(std::string("no row for ") + id);
    tree().setCurrentItem(row);
  }
  template <class Form>
  Form& form() const {
    auto* shown = controller->form() ? dynamic_cast<Form*>(controller->form()) : nullptr;
    if (!shown) throw std::runtime_error("the form shown is of another kind");
    return *shown;
  }
  std::string value(const char* id, const char* name) const { return rawTextOf(&element(id), name); }

  std::unique_ptr<QMainWindow> window;
  std::unique_ptr<TenDrix> controller;
  static inline std::unique_ptr<QApplication> s_application;
};

inline std::string formDescription(const std::string& outline, const std::string& complements = {}) {
  return "<Description><CompleteText><DetailTxt><Text><p><span>Vor dem Feld</span></p></Text>" + complements +
         "<Text><p><span>Nach dem Feld</span></p></Text></DetailTxt><OutlineText><OutlTxt><TextOutlTxt><p><span>" +
         outline + "</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText></Description>";
}

inline std::string formComplement(const std::string& label, const std::string& body = {}) {
  return "<TextComplement Kind=\"Bidder\" MarkLbl=\"" + label +
         "\"><ComplCaption><span>Fabrikat:</span></ComplCaption><ComplBody>" + body +
         "</ComplBody><ComplTail><span>oder gleichwertig</span></ComplTail></TextComplement>";
}

// A bill in EUR with two price parts ("Lohn", "Stoffe") and the given item list.
inline std::string formBill(const std::string& items, const std::string& info = {}) {
  return "<GAEB><Award><AwardInfo><Cur>EUR</Cur><CurLbl>Euro</CurLbl></AwardInfo><BoQ ID=\"B1\"><BoQInfo>"
         "<Name>LV-1</Name><LblBoQ>Schule</LblBoQ><BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn>"
         "<BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn><NoUPComps>2</NoUPComps>"
         "<LblUPComp1>Lohn</LblUPComp1><LblUPComp2>Stoffe</LblUPComp2>" + info +
         "</BoQInfo><BoQBody><BoQCtgy ID=\"S1\" RNoPart=\"01\"><LblTx><p><span>Rohbau</span></p></LblTx><BoQBody>"
         "<Itemlist>" + items + "</Itemlist></BoQBody></BoQCtgy></BoQBody></BoQ></Award></GAEB>";
}

}  // namespace tendrix::test
