// The tree's items and proxies: the proxy class and icon of every type number, the colours of the
// completion states, child names, absent entries, pruning a second view, tabs, and the two path
// gates of extracting and dragging.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTabWidget>

#include <functional>

#include "tender/libs/asn/asn_exception.h"
#include "tender/signer/model/package/zip_file_ex.h"
#include "tender/signer/gui_util/embedded_images.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/drag_file.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/lv_splitter.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace {

using tenmark::ContentEntry;

// Builds entries by hand, turns them into tree items and proxies, and checks what the views, tabs
// and extraction make of them. The TreeItems tests open no package and use a bare view; PathGates
// and ProxyWork first open a standard package and then work on its archive and working folder.
// TreeEntry() supplies the handmade entries for all of them. The open package and the held drag
// file are reached through global accessors, so the order of steps within a test matters.
ContentEntry TreeEntry(const QString& name, int dattyp = 0, bool folder = false) {
  ContentEntry entry;
  entry.name = name;
  entry.dattyp = dattyp;
  entry.folder = folder;
  return entry;
}

// Members are built in declaration order, and a QWidget needs an existing QApplication, so app
// must stay ahead of parent. The view is a child of parent and is deleted with it.
class TreeItems : public ::testing::Test {
 protected:
  QApplication& app = UiTestApp();
  QWidget parent;
  DokuListView* view = new DokuListView(&parent);
  ItemProxyFactory factory{false};
};

// Type number and file name both influence a proxy, so every case uses the same name and varies
// the number alone.
TEST_F(TreeItems, EveryTypeNumberGetsItsProxyClassAndIcon) {
  struct ProxyCase {
    int dattyp;
    // A dynamic_cast also accepts derived classes, so cases that must exclude one say so
    // themselves.
    std::function<bool(DokuItemProxy*)> isClass;
    std::function<QPixmap()> icon;  // null: the file-type icon of the name
  };
  // Takes the result of any of the casts; a null pointer means that the proxy has another class.
  const auto is = [](auto* typed) { return typed != nullptr; };
  // Types 0 and 7 compare typeid, which demands exactly FileItemProxy, where a cast would let a
  // subclass through. 7 shows that a number without a class of its own ends up like 0.
  const ProxyCase cases[] = {
      {1, [&](DokuItemProxy* p) { return is(dynamic_cast<tenmark::GaebLvItemProxy*>(p)); },
       gui_util::gaebImage},
      {105, [&](DokuItemProxy* p) { return is(dynamic_cast<tenmark::GaebLvItemProxy*>(p)); },
       gui_util::gaebImage},
      {14, [&](DokuItemProxy* p) { return is(dynamic_cast<tenmark::GaebLvItemProxy*>(p)); },
       gui_util::gaebImage},
      {106, [&](DokuItemProxy* p) { return is(dynamic_cast<tenmark::GaebLvItemProxy*>(p)); },
       gui_util::gaebImage},
      {32, [&](DokuItemProxy* p) { return is(dynamic_cast<LebItemProxy*>(p)); }, nullptr},
      {101,
       [&](DokuItemProxy* p) {
         // Type 200 must give a CoverSignItemProxy, and type 101 must not, hence the second cast.
         return is(dynamic_cast<SignItemProxy*>(p)) && !dynamic_cast<CoverSignItemProxy*>(p);
       },
       [] { return blankIcon(); }},
      {102, [&](DokuItemProxy* p) { return is(dynamic_cast<RecipientProxy*>(p)); }, nullptr},
      {107, [&](DokuItemProxy* p) { return is(dynamic_cast<QAItemProxy*>(p)); },
       gui_util::questionCatalogueImage},
      {108, [&](DokuItemProxy* p) { return is(dynamic_cast<QAItemProxy*>(p)); },
       gui_util::questionCatalogueImage},
      {110, [&](DokuItemProxy* p) { return is(dynamic_cast<SiaItemProxy*>(p)); }, siaIcon},
      {120, [&](DokuItemProxy* p) { return is(dynamic_cast<tenmark::ExcelLVItemProxy*>(p)); },
       nullptr},
      {200, [&](DokuItemProxy* p) { return is(dynamic_cast<CoverSignItemProxy*>(p)); },
       [] { return blankIcon(); }},
      {0, [&](DokuItemProxy* p) { return typeid(*p) == typeid(FileItemProxy); }, nullptr},
      {7, [&](DokuItemProxy* p) { return typeid(*p) == typeid(FileItemProxy); }, nullptr},
  };
  for (const ProxyCase& c : cases) {
    const ProxyRef proxy = DokuItemProxy::create(TreeEntry("doc.pdf", c.dattyp));
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(c.isClass(proxy.get())) << "dattyp " << c.dattyp << ": " << typeid(*proxy).name();
    // An empty function selects the icon by name: type 32 expects the icon of "doc.pdf", type 1
    // the gaebImage() picture.
    const QPixmap expected = c.icon ? c.icon() : fileTypeIcon("doc.pdf");
    // Checked separately because two null pixmaps give equal null images and would pass the
    // comparison below.
    EXPECT_FALSE(proxy->icon().isNull()) << c.dattyp;
    // Compared as images, since QPixmap offers no comparison of its pixels.
    EXPECT_EQ(proxy->icon().toImage(), expected.toImage()) << "dattyp " << c.dattyp;
  }
  const ProxyRef excel = DokuItemProxy::create(TreeEntry("prices.xls", 120));
  // metaObject() is virtual, so this shows the class has a meta-object of its own; otherwise the
  // name of its base would come back.
  EXPECT_STREQ(excel->metaObject()->className(), "tenmark::ExcelLVItemProxy");
  EXPECT_TRUE(excel->editMode()) << "outside-program entries start in edit mode";
  // An extension is replaced and a missing one is added, so "LV.D83" and "LV" both lead to
  // "LV.gaeb".
  EXPECT_EQ(tenmark::exchangeFileName("LV.D83").toStdString(), "LV.gaeb");
  EXPECT_EQ(tenmark::exchangeFileName("LV").toStdString(), "LV.gaeb");
}

TEST_F(TreeItems, FoldersShowFolderIconsAndItemsAreFoundByType) {
  DokuListViewItem* root = factory.createRootItem(view, TreeEntry("heftung2", 0, true));
  DokuListViewItem* folder = factory.createItem(root, TreeEntry("Los 1", 10, true));
  DokuListViewItem* plain = factory.createItem(root, TreeEntry("Plain", 0, true));
  // The two folders get opposite states, so each kind of icon is compared in a different state:
  // type 10 closed, type 0 open.
  folder->setOpen(false);
  plain->setOpen(true);
  EXPECT_EQ(folder->pixmap(0).toImage(), altFolderIcon(false).toImage());
  EXPECT_EQ(plain->pixmap(0).toImage(), folderIcon(true).toImage());
  EXPECT_TRUE(plain->proxy()->entry().is_open) << "the open state reaches the entry";
  // Qt keeps type numbers below QTreeWidgetItem::UserType, 1000, for itself, so an item class of
  // one's own needs a larger one.
  EXPECT_EQ(plain->type(), 321345);
  EXPECT_EQ(DokuListViewItem::fromItem(plain), plain);
  // A plain Qt item in the same view has no proxy, so both lookups must give null for it, not a
  // wrongly cast pointer. It is a local and takes itself out of the view when the test ends.
  QTreeWidgetItem other(view);
  EXPECT_FALSE(DokuListViewItem::fromItem(&other));
  EXPECT_FALSE(proxyOf(&other));
  EXPECT_FALSE(DokuListViewItem::fromItem(nullptr));
  EXPECT_EQ(plain->path().toStdString(), "heftung2/Plain");
  EXPECT_EQ(plain->displayPath().toStdString(), "heftung2/Plain");
}

// Whether the image holds a pixel of exactly that colour inside the rectangle.
bool HoldsColour(const QImage& image, const QRect& area, const QColor& colour) {
  // QRect's bottom() and right() are inclusive: top 40 with height 20 ends at 59, so the loops use
  // <=. An empty rectangle is never entered and gives false.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
  return false;
}

// Paints real rows and searches the picture for the exact text colours: visitState 1 gives (200,
// 0, 0), 2 gives (0, 200, 0), and an entry without a state stays black.
TEST_F(TreeItems, CompletionStatesPaintTheirTextColours) {
  QFont font = view->font();
  // The match is exact, and blended edge pixels do not count. Large type and names full of upright
  // strokes leave pixels that the pen covers completely.
  font.setPixelSize(20);
  view->setFont(font);
  parent.resize(400, 300);
  view->resize(400, 300);
  ContentEntry open = TreeEntry("IIIIIIIII open.txt");
  open.visitState = 1;
  ContentEntry done = TreeEntry("IIIIIIIII done.txt");
  done.visitState = 2;
  DokuListViewItem* red = factory.createItem(view->invisibleRootItem(), open);
  DokuListViewItem* green = factory.createItem(view->invisibleRootItem(), done);
  DokuListViewItem* black =
      factory.createItem(view->invisibleRootItem(), TreeEntry("IIIIIIIII plain.txt"));
  // A selected row is painted white on dark blue, which would hide the state colours looked for
  // below.
  view->clearSelection();
  view->setCurrentItem(nullptr);
  parent.show();
  ASSERT_TRUE(ProcessUntil([&] { return view->isVisible(); }));
  // visualItemRect() answers in viewport coordinates, so the viewport is grabbed; a picture of the
  // whole view would be shifted by its frame.
  const QImage shot = view->viewport()->grab().toImage();
  const QRect redRow = view->visualItemRect(red), greenRow = view->visualItemRect(green);
  const QRect blackRow = view->visualItemRect(black);
  EXPECT_TRUE(HoldsColour(shot, redRow, QColor(200, 0, 0)));
  EXPECT_FALSE(HoldsColour(shot, redRow, QColor(0, 200, 0)));
  EXPECT_TRUE(HoldsColour(shot, greenRow, QColor(0, 200, 0)));
  EXPECT_FALSE(HoldsColour(shot, greenRow, QColor(200, 0, 0)));
  EXPECT_FALSE(HoldsColour(shot, blackRow, QColor(200, 0, 0)));
  EXPECT_FALSE(HoldsColour(shot, blackRow, QColor(0, 200, 0)));
  EXPECT_TRUE(HoldsColour(shot, blackRow, QColor(Qt::black)));

  // A selected item: dark blue with white text, over the text's width only.
  view->setCurrentItem(black);
  black->setSelected(true);
  const QImage selected = view->viewport()->grab().toImage();
  const QRect row = view->visualItemRect(black);
  // With row.left() 0 and a text 100 pixels wide this is 0 + 16 + 100 + 12 = 128. Dark blue must
  // then appear within x 0 to 127 and must be absent from 138 on.
  const int textEnd = row.left() + 16 + view->fontMetrics().horizontalAdvance(black->text(0)) + 12;
  EXPECT_TRUE(HoldsColour(selected, QRect(row.left(), row.top(), textEnd - row.left(), row.height()),
                          QColor(Qt::darkBlue)));
  EXPECT_TRUE(HoldsColour(selected, row, QColor(Qt::white)));
  // Without room to the right of the text the last rectangle would be empty, and its check would
  // pass without looking at a single pixel.
  ASSERT_LT(textEnd + 10, row.right());
  EXPECT_FALSE(HoldsColour(selected, QRect(textEnd + 10, row.top(), row.right() - textEnd - 10, row.height()),
                           QColor(Qt::darkBlue)))
      << "the selection ends with the text";
}

// The next number follows the highest one and does not fill gaps: with 1 and 7 taken the result is
// 8, not 2. "Nebenangebotx" ends in no number and does not count; without numbered children the
// result is 1.
TEST_F(TreeItems, UniqueChildNamesCountOnFromTheHighestNumber) {
  DokuListViewItem* root = factory.createRootItem(view, TreeEntry("heftung2", 0, true));
  EXPECT_EQ(root->uniqueChildName("Nebenangebot").toStdString(), "Nebenangebot1");
  factory.createItem(root, TreeEntry("Nebenangebot1", 15, true));
  factory.createItem(root, TreeEntry("Nebenangebot7", 15, true));
  factory.createItem(root, TreeEntry("Nebenangebotx", 15, true));
  EXPECT_EQ(root->uniqueChildName("Nebenangebot").toStdString(), "Nebenangebot8");
  const QString made = root->createFolder("Nebenangebot");
  EXPECT_EQ(made.toStdString(), "Nebenangebot8");
  // createFolder() adds at the end, so the new folder is the last child, although createItem()
  // puts its items first.
  DokuListViewItem* last = DokuListViewItem::fromItem(root->child(root->childCount() - 1));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->proxy()->entry().dattyp, 15);
  EXPECT_TRUE(last->proxy()->entry().placeholder);
  EXPECT_TRUE(last->takesFiles());
  EXPECT_TRUE(last->proxy()->editMode());
}

// checkEntries() is static and gets no view or root. It reports absent entries by returning false
// and filling the text.
TEST_F(TreeItems, AbsentEntriesAreListedNineAtMost) {
  // No package is open: every file entry is absent.
  DokuListViewItem* root = factory.createRootItem(view, TreeEntry("heftung2", 0, true));
  for (int i = 1; i <= 9; ++i) factory.createItem(root, TreeEntry(QString("f%1.pdf").arg(i)));
  // A marker value: a failing check must replace it, and a passing one must leave it as it is.
  QString text = "unchanged";
  EXPECT_FALSE(DokuListView::checkEntries(text));
  // Nine entries are exactly the limit: f9 closes the list, a blank line follows, and no dots
  // appear.
  EXPECT_NE(text.indexOf("heftung2/f9.pdf\n\n"), -1) << text.toStdString();
  EXPECT_EQ(text.indexOf("..."), -1);
  // With twelve absent entries nine are still printed, and a line with dots stands for the other
  // three.
  for (int i = 10; i <= 12; ++i) factory.createItem(root, TreeEntry(QString("f%1.pdf").arg(i)));
  EXPECT_FALSE(DokuListView::checkEntries(text));
  EXPECT_EQ(text.count(".pdf\n"), 9);
  EXPECT_NE(text.indexOf(".pdf\n ...\n\nPlease contact the hotline."), -1) << text.toStdString();
  EXPECT_TRUE(text.startsWith("Serious problems occurred: the following entries are absent:\n\n"));
  // Deleting the root deletes its children and takes them out of the view, so no absent entry is
  // left to report.
  delete root;
  text = "unchanged";
  EXPECT_TRUE(DokuListView::checkEntries(text));
  EXPECT_EQ(text.toStdString(), "unchanged");
}

// Of the four children, "same.pdf" goes because the other view shows it. "folder" is shown there
// too but stays for its child "inner.pdf". "LV.D83" of type 1 goes although the other view has no
// such item, and "own.pdf" stays.
TEST_F(TreeItems, PruningASecondViewKeepsItemsWithChildren) {
  DokuListView* other = new DokuListView(&parent);
  factory.createRootItem(other, TreeEntry("same.pdf"));
  factory.createRootItem(other, TreeEntry("folder", 0, true));
  DokuListViewItem* root = factory.createRootItem(view, TreeEntry("heftung1", 0, true));
  factory.createItem(root, TreeEntry("same.pdf"));
  DokuListViewItem* folder = factory.createItem(root, TreeEntry("folder", 0, true));
  factory.createItem(folder, TreeEntry("inner.pdf"));
  factory.createItem(root, TreeEntry("LV.D83", 1));
  factory.createItem(root, TreeEntry("own.pdf"));
  root->removeShownIn(other);
  QStringList left;
  for (int i = 0; i < root->childCount(); ++i) left << root->child(i)->text(0);
  // createItem puts each new item first, as appendItem does not.
  EXPECT_EQ(left.join(",").toStdString(), "own.pdf,folder");
}

TEST_F(TreeItems, AViewWithoutParentThrows) {
  try {
    DokuListView orphan(nullptr);
    // Reached only if the constructor returns. An exception of another type would pass the handler
    // below and fail the test as well.
    FAIL() << "no exception";
  } catch (const pelmo::Exception& e) {
    EXPECT_STREQ(e.what(), "DokuListView::DokuListView (parent == 0x0)");
  }
}

TEST_F(TreeItems, TabsOfOneViewOrTwo) {
  // Declared first and therefore destroyed last: both TabItem objects create their pages with this
  // widget as parent.
  QTabWidget tabs;
  TabItem single("Encrypted");
  QWidget* page = single.create(&tabs, false);
  EXPECT_EQ(page, single.view());
  EXPECT_FALSE(single.secondView());
  // A tab with one view has no second view to share space with; the call must cope with that.
  single.resetSplitter();
  ItemProxyFactory maker(false);
  DokuListViewItem* item = maker.createRootItem(single.view(), TreeEntry("x.pdf"));
  item->setSelected(true);
  EXPECT_EQ(single.selectedItem(), item);

  TabItem split("Contract documents");
  QWidget* splitter = split.create(&tabs, true);
  // The page widget and the first view identify the tab, while the second view does not.
  EXPECT_TRUE(split.holds(splitter));
  EXPECT_TRUE(split.holds(split.view()));
  EXPECT_FALSE(split.holds(split.secondView()));
  // The old caption makes both outcomes visible: it survives a null tab widget and is replaced by
  // the padded title once the real one is passed.
  tabs.addTab(splitter, "old");
  split.translate(nullptr);
  EXPECT_EQ(tabs.tabText(0).toStdString(), "old") << "a null tab widget changes nothing";
  split.translate(&tabs);
  EXPECT_EQ(tabs.tabText(0).toStdString(), "    Contract documents    ");
  DokuListViewItem* lower = maker.createRootItem(split.secondView(), TreeEntry("y.pdf"));
  // Selecting in the lower view must also make that view the current one, and selectedItem() has
  // to look there and not just in the first view.
  split.splitter()->selectItem(lower);
  EXPECT_EQ(split.selectedItem(), lower);
  EXPECT_EQ(split.splitter()->currentView(), split.secondView());
}

class PathGates : public views_test::ViewsTest {};

// First an entry whose name leads out of the working folder, then an ordinary one, then captions
// of dragged files. The order matters at the end, where each drag changes which file is still
// held.
TEST_F(PathGates, ExtractingAndDraggingStayInsideTheWorkingFolder) {
  ASSERT_TRUE(Open(views_test::StandardKeyTable(), views_test::StandardEntries()));
  // Names are appended directly, so the path has to end in a slash. For /tmp/a/b/ the two places
  // checked below are /tmp/a/ and /tmp/.
  const QString work = tenmark::TenMarkFile::instance().tempFolder();
  ItemProxyFactory maker(true);
  // content.xml cannot carry such a name: the item is made by hand. The working folder's parents
  // are shared folders, so the name is this process's own.
  const QString name = QStringLiteral("escaped-%1").arg(QCoreApplication::applicationPid());
  // Both targets must be absent beforehand; a leftover file would otherwise look like an escape
  // later on.
  ASSERT_FALSE(QFileInfo::exists(QDir::cleanPath(work + "../" + name)));
  ASSERT_FALSE(QFileInfo::exists(QDir::cleanPath(work + "../../" + name)));
  DokuListViewItem* escaping = maker.createRootItem(ContractView(), TreeEntry("../../" + name));
  auto* proxy = dynamic_cast<FileItemProxy*>(escaping->proxy().get());
  ASSERT_TRUE(proxy);
  EXPECT_FALSE(proxy->extractToTemp(operation));
  EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(work + "../../" + name)));
  EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(work + "../" + name)));

  // The counterpart: an ordinary entry is extracted under its package path, so the refusal above
  // comes from the name and not from extraction failing altogether.
  DokuListViewItem* a = Find(ContractView(), "a.pdf");
  ASSERT_TRUE(a);
  auto* aProxy = dynamic_cast<FileItemProxy*>(a->proxy().get());
  ASSERT_TRUE(aProxy->extractToTemp(operation));
  EXPECT_EQ(qem::testing::ReadWholeFile((work + "heftung2/Anlagen/sub/a.pdf").toStdString()), "a");

  // A caption with a folder part gives a drag file directly in the working folder.
  ContentEntry captioned = TreeEntry("content.xml");
  // The caption names the drag file, but only its last part is used: "../y" becomes "y" in the
  // working folder.
  captioned.printed_string = "../y";
  DokuListViewItem* item = maker.createRootItem(ContractView(), captioned);
  DragFileRef first = extractForDrag(operation, item);
  ASSERT_TRUE(first);
  EXPECT_EQ(QString::fromLocal8Bit(first->path().c_str()).toStdString(),
            (work + "y").toStdString());
  EXPECT_TRUE(QFileInfo::exists(work + "y"));
  EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(work + "../y")));
  // Drops the test's own reference. heldDragFile() keeps another, so the file goes when the next
  // drag replaces that one.
  first.reset();
  DragFileRef second = extractForDrag(operation, a);
  ASSERT_TRUE(second);
  EXPECT_FALSE(QFileInfo::exists(work + "y")) << "the next drag releases the last file";
  EXPECT_TRUE(QFileInfo::exists(work + "a.pdf"));
  second.reset();
  // With the test's reference gone as well, clearing the held one removes "a.pdf" from disk.
  heldDragFile().reset();
  EXPECT_FALSE(QFileInfo::exists(work + "a.pdf"));
  EXPECT_TRUE(QFileInfo::exists(work)) << "the working folder stays";
  EXPECT_FALSE(extractForDrag(operation, escaping))
      << "an entry that cannot be read starts no drag";
}

}  // namespace

namespace {

// Gives each test a freshly opened standard package. A failed ASSERT in SetUp() makes GoogleTest
// skip the test body, so the tests may rely on the open package.
class ProxyWork : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    ASSERT_TRUE(Open(views_test::StandardKeyTable(), views_test::StandardEntries()));
  }
};

TEST_F(ProxyWork, VisitingOpensOneTransaction) {
  DokuListViewItem* a = Find(ContractView(), "a.pdf");
  ASSERT_TRUE(a);
  auto* proxy = dynamic_cast<FileItemProxy*>(a->proxy().get());
  tenmark::ZipFileEx& archive = tenmark::TenMarkFile::instance().archive();
  // Opening the package must leave nothing pending, or the counts of 1 below would prove nothing
  // about the visit.
  ASSERT_EQ(archive.pendingChanges(), 0);
  proxy->markVisited();
  EXPECT_TRUE(proxy->entry().visited);
  EXPECT_EQ(archive.pendingChanges(), 1);
  proxy->markVisited();
  EXPECT_EQ(archive.pendingChanges(), 1) << "only the first visit";
}

TEST_F(ProxyWork, TheRootShowsTheTenderAndTheSignaturesFolderItsText) {
  ItemInfo info;
  window->rootItems().item(1)->proxy()->fillInfo(operation, info);
  bool awardNumber = false;
  // Any row may carry the award number, so |= collects over all of them and the test does not
  // depend on their order.
  for (const auto& row : info.rows) awardNumber |= row.label == "Award number" && row.value == "4711";
  EXPECT_TRUE(awardNumber);
  EXPECT_TRUE(info.help.startsWith("<p><b>Note:</b></p>"));
  ItemInfo signatures;
  DokuListViewItem* root = window->rootItems().item(3);
  root->proxy()->fillInfo(operation, signatures);
  // An ASSERT because the next line reads element 0.
  ASSERT_EQ(signatures.rows.size(), 1u);
  EXPECT_EQ(signatures.rows[0].value.toStdString(), "Folder for electronic signatures");
  // This root's path has two parts, and its children's paths continue from it.
  EXPECT_EQ(root->path().toStdString(), "signature/heftung2");
  EXPECT_EQ(DokuListViewItem::fromItem(root->child(0))->path().toStdString(), "signature/heftung2/sig.p7s");
}

// Plays the part of an outside program: it puts result files into the entry's working folder,
// imports them and checks package and folder afterwards.
TEST_F(ProxyWork, AnEndedProgramsFilesGoBackIntoThePackage) {
  ContentEntry bid = TreeEntry("LV.D84", 14);
  bid.name_83 = "LV.D83";
  bid.name_infoxml = "LV.xml";
  ItemProxyFactory maker(true);
  DokuListViewItem* eigene = Find(ContractView(), "Eigene");
  DokuListViewItem* item = maker.appendItem(eigene, bid);
  auto* proxy = dynamic_cast<tenmark::GaebLvItemProxy*>(item->proxy().get());
  ASSERT_TRUE(proxy);
  // One bid entry covers three package files: its own name and those in name_83 and name_infoxml,
  // all in the folder of its parent item.
  EXPECT_EQ(proxy->packagePaths().join(",").toStdString(),
            "heftung2/Eigene/LV.D84,heftung2/Eigene/LV.D83,heftung2/Eigene/LV.xml");
  const QString work = proxy->workDir();
  EXPECT_EQ(work.toStdString(), (tenmark::TenMarkFile::instance().tempFolder() + "heftung2/Eigene/").toStdString());
  // A std::ofstream creates no directories, so the folder has to exist before the files are
  // written.
  QDir().mkpath(work);
  // The base import (the bid item's own one first asks about the exit status and signatures).
  proxy->AbstractLvItemProxy::import();
  // Nothing has been written yet, so this import finds neither result and must not add one to the
  // package.
  EXPECT_FALSE(tenmark::TenMarkFile::instance().contains("heftung2/Eigene/LV.gaeb")) << "both files are needed";
  // The temporary stream closes at the end of the statement, so the content is on disk before
  // import() reads it.
  std::ofstream((work + "LV.gaeb").toStdString()) << "exchange";
  std::ofstream((work + "LV.D84").toStdString()) << "bid";
  proxy->AbstractLvItemProxy::import();
  // The results replace the bid's info file, the one the entry names.
  QByteArray stored;
  ASSERT_TRUE(tenmark::TenMarkFile::instance().readFile(&operation, "heftung2/Eigene/LV.xml", stored, false));
  EXPECT_EQ(stored.toStdString(), "exchange");
  // The exchange file was stored as "LV.xml"; its name on disk must not turn up as an additional
  // package entry.
  EXPECT_FALSE(tenmark::TenMarkFile::instance().contains("heftung2/Eigene/LV.gaeb"));
  ASSERT_TRUE(tenmark::TenMarkFile::instance().readFile(&operation, "heftung2/Eigene/LV.D84", stored, false));
  EXPECT_EQ(stored.toStdString(), "bid");
  // Once taken over, both files are removed from the working folder, so they cannot be imported a
  // second time.
  EXPECT_FALSE(QFileInfo::exists(work + "LV.gaeb"));
  EXPECT_FALSE(QFileInfo::exists(work + "LV.D84"));
  EXPECT_FALSE(proxy->resultsPending()) << "the refresh after the import took the results";
}

}  // namespace
