// Shared by the package-view tests: packages written by make_package.py, the main window with a
// package opened in it, and an answerer that reads and answers the next modal box.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/tests/ui_test_app.h"
#include "testing/command.h"
#include "testing/files.h"

namespace views_test {

// A key table around the body.
inline std::string KeyTable(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>" + body + "</content>\n";
}

// The package at path with the key table and the entries (name, text), through make_package.py.
inline void MakePackage(const std::string& path, const std::string& contentXml,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::string table = path + ".content.xml";
  std::ofstream(table, std::ios::binary) << contentXml;
  std::vector<std::string> args{"python3", MAKE_PACKAGE_SCRIPT, path, "--content", table};
  for (const auto& [name, text] : entries) args.push_back(name + "=" + text);
  const auto result = qem::testing::RunCommand(args);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::filesystem::remove(table);
}

// What the answered box showed.
struct AnsweredBox {
  std::string objectName;
  std::string className;
  std::string caption;
  std::string text;
};

// Answers every modal box shown while it lives: clicks the button with the object name (a box
// without it is rejected) and records what it showed.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(std::string button = "IDOK") : m_button(std::move(button)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
    m_timer.start(10);
  }
  const std::vector<AnsweredBox>& boxes() const { return m_boxes; }
  void setButton(std::string button) { m_button = std::move(button); }

 private:
  void answer() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return;
    AnsweredBox box{dialog->objectName().toStdString(),
                    dialog->metaObject()->className(),
                    dialog->windowTitle().toStdString(),
                    {}};
    if (auto* message = qobject_cast<QMessageBox*>(dialog)) {
      box.text = message->text().toStdString();
      for (QAbstractButton* button : message->buttons())
        if (button->objectName().toStdString() == m_button ||
            button->text().toStdString() == m_button) {
          m_boxes.push_back(box);
          button->click();
          return;
        }
    }
    m_boxes.push_back(box);
    dialog->reject();
  }

  std::string m_button;
  QTimer m_timer;
  std::vector<AnsweredBox> m_boxes;
};

// The main window with one package opened in it, closed again at the end.
class ViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiTestApp();
    window = std::make_unique<MainWindow>();
    // Shown: container writes read a hidden progress bar as cancelled.
    window->resize(1000, 700);
    window->show();
    // The tests' commands are the window's: their record names it.
    operation.window = window.get();
  }
  void TearDown() override {
    window.reset();
    tenmark::TenMarkFile::instance().close(&operation);
  }
  // Writes and opens the package; false when the main window refused it.
  bool Open(const std::string& contentXml,
            const std::vector<std::pair<std::string, std::string>>& entries) {
    MakePackage(package, contentXml, entries);
    operation.window = window.get();  // a test may have made a new window
    return window->openFile(operation, QString::fromStdString(package), false);
  }
  DokuListView* ContractView() const { return window->contractDocumentsTab(false)->view(); }
  // The first item of the view whose column-0 text is text.
  static DokuListViewItem* Find(QTreeWidget* view, const QString& text) {
    const auto items =
        view->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : DokuListViewItem::fromItem(items.first());
  }
  static std::string ZipListing(const std::string& zip) {
    return qem::testing::RunCommand({"unzip", "-l", zip}).output;
  }

  qem::testing::TempFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::string package = folder.File("P.tenmark");
  ALock operation{"test"};
  std::unique_ptr<MainWindow> window;
};

// Two document trees, placeholders and a signature tree.
inline std::string StandardKeyTable(
    const std::string& common = "<common><print_qrcode>101</print_qrcode></common>",
    const std::string& modules = "") {
  return KeyTable(
      modules + common +
      "<ausschreibung><lv_nr>4711</lv_nr></ausschreibung>"
      "<structure>"
      "<file><name>heftung1</name>"
      " <file><name>shared.pdf</name></file>"
      " <file><name>LV.D83</name><dattyp>1</dattyp></file>"
      " <file><name>award_only.pdf</name></file>"
      " <file><name>Nebenangebote</name><folder>true</folder></file>"
      "</file>"
      "<file><name>heftung2</name><printed_string>Service sheets</printed_string>"
      " <file><name>shared.pdf</name></file>"
      " <file><name>Anlagen</name><placeholder>true</placeholder><allowed_extension>pdf</"
      "allowed_extension>"
      "  <file><name>sub</name><folder>true</folder>"
      "   "
      "<file><name>a.pdf</name></file><file><name>b.pdf</name></file><file><name>c.pdf</name></"
      "file>"
      "  </file>"
      " </file>"
      " <file><name>Eigene</name><placeholder>true</placeholder></file>"
      " <file><name>Nebenangebote</name><folder>true</folder></file>"
      "</file>"
      "</structure>"
      "<signature><file><name>heftung2</name><file><name>sig.p7s</name><dattyp>101</dattyp></file>"
      "</file></signature>");
}

inline std::vector<std::pair<std::string, std::string>> StandardEntries() {
  return {
      {"heftung1/shared.pdf", "award copy"},     {"heftung1/LV.D83", "request"},
      {"heftung1/award_only.pdf", "award only"}, {"heftung2/shared.pdf", "contract copy"},
      {"heftung2/Anlagen/sub/a.pdf", "a"},       {"heftung2/Anlagen/sub/b.pdf", "b"},
      {"heftung2/Anlagen/sub/c.pdf", "c"},       {"signature/heftung2/sig.p7s", "signature bytes"}};
}

}  // namespace views_test
