// The tree's context menu on an open package: the entries by kind, clipboard and placeholder,
// and the comparison with a file on disk (file dialogs and boxes answered as they come).
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <functional>

#include "tender/signer/ui/item_context_menu.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace {


// The menu's texts, separators as "-", disabled entries in brackets.
std::vector<std::string> MenuTexts(const ItemContextMenu& menu) {
  std::vector<std::string> texts;
  for (QAction* action : menu.actions()) {
    const std::string text = action->isSeparator() ? "-" : action->text().toStdString();
    texts.push_back(action->isEnabled() ? text : "[" + text + "]");
  }
  return texts;
}

// Picks the file in each file dialog and records and confirms each message box, from one timer
// so that neither takes the other's dialog.
class CompareAnswer {
 public:
  explicit CompareAnswer(QString file) : m_file(std::move(file)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        // The name typed in full: a selection waits for the folder's model, typing does not.
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(m_file);
        else dialog->selectFile(m_file);
        QMetaObject::invokeMethod(dialog, "accept");
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
        box->buttons().first()->click();
      }
    });
    m_timer.start(10);
  }
  std::vector<std::pair<std::string, std::string>> boxes;  // caption, text

 private:
  QString m_file;
  QTimer m_timer;
};

class ItemMenu : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    // Qt's own file dialog, which the test can answer.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    ASSERT_TRUE(Open(views_test::StandardKeyTable(), views_test::StandardEntries()));
  }
  DokuListViewItem* Item(const QString& name) {
    for (QTreeWidget* view : {static_cast<QTreeWidget*>(ContractView()),
                              static_cast<QTreeWidget*>(window->contractDocumentsTab(false)->secondView())})
      if (DokuListViewItem* item = view ? Find(view, name) : nullptr) return item;
    return nullptr;
  }
  FileHierarchy clipboard;
};

TEST_F(ItemMenu, EntriesFollowTheKindTheClipboardAndThePlaceholder) {
  FileHierarchy files;
  QMimeData data;
  const std::string local = folder.File("local.pdf");
  qem::testing::WriteWholeFile(local, "local");
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(local))});
  ASSERT_TRUE(files.fromMimeSource(&data));

  struct MenuCase {
    const char* item;
    const FileHierarchy* clipboard;
    std::vector<std::string> texts;
  };
  const MenuCase cases[] = {
      {"sig.p7s.eml", &clipboard, {"Export....", "Validate"}},
      {"Anlagen", &clipboard, {"Insert file ..."}},
      {"Anlagen", &files, {"Insert", "Insert file ..."}},
      {"LV.D83", &clipboard, {"Compare...", "[Compare...]", "Print..."}},
  };
  for (const MenuCase& c : cases) {
    DokuListViewItem* item = Item(c.item);
    ASSERT_TRUE(item) << c.item;
    ItemContextMenu menu(&operation, *c.clipboard, item);
    std::vector<std::string> texts = MenuTexts(menu);
    std::erase(texts, "Delete");  // offered by the tree's own deletion rules
    EXPECT_EQ(texts, c.texts) << c.item;
  }

  window->setWritable(false);
  ItemContextMenu readOnly(&operation, clipboard, Item("Anlagen"));
  EXPECT_EQ(MenuTexts(readOnly), std::vector<std::string>{"[Insert file ...]"}) << "a package opened read-only";
}

TEST_F(ItemMenu, ComparingTellsIdenticalFromDifferentFiles) {
  struct CompareCase {
    const char* content;
    const char* text;
  };
  const CompareCase cases[] = {
      {"contract copy", "The two files are identical!"},
      {"contract copy!", "The two files are not identical!"},
      {"", "The two files are not identical!"},
  };
  DokuListViewItem* item = Item("shared.pdf");
  ASSERT_TRUE(item);
  for (const CompareCase& c : cases) {
    const std::string disk = folder.File("compare.pdf");
    qem::testing::WriteWholeFile(disk, c.content);
    ItemContextMenu menu(&operation, clipboard, item);
    ASSERT_TRUE(menu.action("Compare..."));
    CompareAnswer answer(QString::fromStdString(disk));
    menu.action("Compare...")->trigger();
    ASSERT_EQ(answer.boxes.size(), 1u) << c.content;
    EXPECT_EQ(answer.boxes[0].first, "Compare");
    EXPECT_EQ(answer.boxes[0].second, c.text) << c.content;
  }
}

}  // namespace
