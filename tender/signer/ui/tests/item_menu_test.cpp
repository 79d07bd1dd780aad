// The tree's context menu on an open package: the entries by kind, clipboard and placeholder,
// and the comparison with a file on disk (file dialogs and boxes answered as they come).
#include <QAction>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

#include <functional>

#include "tender/signer/ui/item_context_menu.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace {

using views_test::BoxAnswerer;

// The menu's texts, separators as "-", disabled entries in brackets.
std::vector<std::string> MenuTexts(const ItemContextMenu& menu) {
  std::vector<std::string> texts;
  for (QAction* action : menu.actions()) {
    const std::string text = action->isSeparator() ? "-" : action->text().toStdString();
    texts.push_back(action->isEnabled() ? text : "[" + text + "]");
  }
  return texts;
}

// Picks the file in the next file dialog.
class FileDialogAnswer {
 public:
  explicit FileDialogAnswer(QString file) : m_file(std::move(file)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialog->selectFile(m_file);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    m_timer.start(10);
  }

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
      {"sig.p7s", &clipboard, {"Export....", "Validate"}},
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
    FileDialogAnswer pick(QString::fromStdString(disk));
    BoxAnswerer boxes("OK");
    menu.action("Compare...")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u) << c.content;
    EXPECT_EQ(boxes.boxes()[0].caption, "Compare");
    EXPECT_EQ(boxes.boxes()[0].text, c.text) << c.content;
  }
}

}  // namespace
