// Deleting with the Delete key and dropping files onto placeholder folders, with their boxes,
// checked in the package saved afterwards.
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "tender/signer/ui/file_hierarchy.h"
#include "tender/signer/ui/info_widget.h"
#include "tender/signer/ui/tests/signed_message.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace {

using views_test::BoxAnswerer;

// The document of an entry reports that its program still runs.
class RunningLauncher : public DocumentLauncher {
 public:
  // Stands in for an outside program, so the refusal can be tested without starting one.
  bool running() const override { return true; }
};

class DeleteAndDrop : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    // A failed ASSERT in SetUp makes googletest skip the test body, which relies on these entries.
    ASSERT_TRUE(Open(views_test::StandardKeyTable(), views_test::StandardEntries()));
  }
  // Goes through a real key event, so the view's own key handling is tested. A modal box runs
  // inside keyClick, so the BoxAnswerer has to exist before this call.
  void PressDelete(DokuListViewItem* item) {
    ContractView()->setCurrentItem(item);
    item->setSelected(true);
    QTest::keyClick(ContractView(), Qt::Key_Delete);
  }
  // Drops the paths onto the item as a file manager would.
  bool Drop(DokuListViewItem* item, const QStringList& paths,
            Qt::DropAction action = Qt::CopyAction) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    QMimeData data;
    data.setUrls(urls);
    DokuListView* view = ContractView();
    // visualItemRect is given in viewport coordinates, and an item scrolled out of sight would lie
    // outside them. For the same reason the events go to the viewport and not to the view.
    view->scrollToItem(item);
    const QPoint at = view->visualItemRect(item).center();
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The event offers both copy and move; this picks the one the test asks for.
    drop.setDropAction(action);
    // The drag comes first, as a file manager's would.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QApplication::sendEvent(view->viewport(), &drop);
    // sendEvent delivers at once, so the view's decision is already in the event here.
    return drop.isAccepted();
  }
  // The name may contain folders, which are made first: "drop1/sub" gives a file sub in a folder
  // drop1.
  std::string DiskFile(const std::string& name, const std::string& text) {
    const std::string path = folder.File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(DeleteAndDrop, DeletingAFolderAsksWithItsSubentriesAndTheSaveDropsThem) {
  DokuListViewItem* sub = Find(ContractView(), "sub");
  ASSERT_TRUE(sub);
  BoxAnswerer answerer("IDYES");
  // Taken before the key press, because sub must not be used once its item has been deleted.
  const ProxyRef gone = sub->proxy();
  PressDelete(sub);
  // The text uses the shown titles, "Service sheets" for heftung2, and counts the files below the
  // folder: a.pdf, b.pdf and c.pdf make 3.
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].caption, "Delete entries");
  EXPECT_EQ(answerer.boxes()[0].text,
            "Do you want delete folder Service sheets/Anlagen/sub with 3 subentries?");
  EXPECT_FALSE(Find(ContractView(), "sub"));
  EXPECT_FALSE(Find(ContractView(), "a.pdf"));
  // The panel leaves the removed entry for the item that is current now.
  EXPECT_TRUE(ProcessUntil(
      [&] {
        // The panel must show something, and that must be the proxy of the current item and not
        // the removed one. It may follow only through the event loop, hence the wait of up to 3000
        // ms.
        const ProxyRef& shown = window->infoPanel()->currentItem();
        return shown && shown != gone && shown.get() == proxyOf(ContractView()->currentItem());
      },
      3000));
  ASSERT_TRUE(tenmark::TenMarkFile::instance().saveToFile(&operation, package.c_str()));
  const std::string listing = ZipListing(package);
  for (const char* gone : {"sub/a.pdf", "sub/b.pdf", "sub/c.pdf"})
    EXPECT_EQ(listing.find(gone), std::string::npos) << listing;
  // A neighbour outside the deleted folder has to survive the save.
  EXPECT_NE(listing.find("heftung2/shared.pdf"), std::string::npos);
  const auto entries = tenmark::testing::PythonEntries(package);
  // The folder must vanish from the table as well, not just its files from the archive.
  EXPECT_EQ(entries.at("content.xml").find("<name>sub</name>"), std::string::npos);
}

TEST_F(DeleteAndDrop, ASingleEntryAsksForItselfAndNoKeepsIt) {
  DokuListViewItem* a = Find(ContractView(), "a.pdf");
  ASSERT_TRUE(a);
  BoxAnswerer answerer("IDNO");
  PressDelete(a);
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].text,
            "Do you want to delete entry: Service sheets/Anlagen/sub/a.pdf?");
  // Answering no leaves the entry in the tree.
  EXPECT_TRUE(Find(ContractView(), "a.pdf"));
}

TEST_F(DeleteAndDrop, AnEntryOpenInItsProgramOrFromTheTenderIsNotDeleted) {
  DokuListViewItem* a = Find(ContractView(), "a.pdf");
  ASSERT_TRUE(a);
  // setLauncher belongs to FileItemProxy, so the item's proxy is cast to it first.
  dynamic_cast<FileItemProxy*>(a->proxy().get())->setLauncher(std::make_unique<RunningLauncher>());
  EXPECT_TRUE(DokuListViewItem::anyFileOpenExternally());
  BoxAnswerer answerer;
  PressDelete(a);
  // Refused for a different reason than a.pdf: this entry belongs to the tender, and no program
  // has it open. Both cases show the same text.
  DokuListViewItem* shared = Find(ContractView(), "shared.pdf");
  PressDelete(shared);
  ASSERT_EQ(answerer.boxes().size(), 2u);
  for (const auto& box : answerer.boxes())
    EXPECT_EQ(box.text, "You may not delete the selected entry! ");
  EXPECT_TRUE(Find(ContractView(), "a.pdf"));
  EXPECT_TRUE(Find(ContractView(), "shared.pdf"));
  // A refusal must not leave a change waiting to be saved.
  EXPECT_FALSE(tenmark::TenMarkFile::instance().hasPendingChanges());
}

// Signature entries hold the files their messages name: such an entry, and a folder above it,
// may not be deleted; the files no signature names may; without the signature the file is free.
class SignedEntryDeletion : public DeleteAndDrop {
 protected:
  void SetUp() override {
    // Calls the base of DeleteAndDrop directly, because DeleteAndDrop's own SetUp would open the
    // standard package, while these tests need an altered table.
    ViewsTest::SetUp();
    std::string table = views_test::StandardKeyTable();
    const std::string contractSignatures = "<signature><file><name>heftung2</name>";
    // Puts a signature for heftung1 in front of the one for heftung2; the replacement ends with
    // the heftung2 text it has taken out. If the standard table lacked that text, find would give
    // npos and replace would throw, so the set-up cannot go on with an unaltered table.
    table.replace(table.find(contractSignatures), contractSignatures.size(),
                  "<signature><file><name>heftung1</name><file><name>award.sig</name><dattyp>101</dattyp>"
                  "</file></file><file><name>heftung2</name>");
    auto entries = views_test::StandardEntries();
    // The existing signature gets a message that names b.pdf, with its shown path first and its
    // package path second. Only the files named this way are held by a signature.
    for (auto& [name, bytes] : entries)
      if (name == "signature/heftung2/sig.p7s")
        bytes = views_test::SignedBidMessage({{"Service sheets/Anlagen/sub/b.pdf", "heftung2/Anlagen/sub/b.pdf"}});
    entries.emplace_back("signature/heftung1/award.sig",
                         views_test::SignedBidMessage({{"award_only.pdf", "heftung1/award_only.pdf"}}));
    ASSERT_TRUE(Open(table, entries));
  }
  // Searches the contract view first and then the award documents' tab, since award_only.pdf is
  // found only there. A missing item fails the test and gives false instead of a null access.
  bool Held(const char* name) {
    DokuListViewItem* item = Find(ContractView(), name);
    if (!item && window->awardDocumentsTab(false)) item = Find(window->awardDocumentsTab(false)->view(), name);
    EXPECT_TRUE(item) << name;
    return item && window->checkSignatureOf(operation, item->proxy().get());
  }
};

TEST_F(SignedEntryDeletion, ASignedFileAndItsFolderAreRefusedAndTheOthersAsked) {
  EXPECT_TRUE(Held("b.pdf"));
  EXPECT_TRUE(Held("award_only.pdf")) << "a signature of the award documents' tree";
  // The folder sub is not held itself, although b.pdf in it is: checkSignatureOf answers for the
  // entry alone. Deleting sub is refused below all the same, because of the signed file inside.
  for (const char* free : {"a.pdf", "c.pdf", "shared.pdf", "sub"}) EXPECT_FALSE(Held(free)) << free;
  // Neither a folder's path nor an empty path counts as a signed document.
  EXPECT_FALSE(window->checkDocumentSignature(operation, "heftung2/Anlagen/sub"));
  EXPECT_FALSE(window->checkDocumentSignature(operation, ""));

  // The answer no applies to the question about a.pdf, so that the file stays while the kind of
  // box is checked.
  BoxAnswerer answerer("IDNO");
  PressDelete(Find(ContractView(), "b.pdf"));
  PressDelete(Find(ContractView(), "sub"));
  PressDelete(Find(ContractView(), "a.pdf"));
  // The order of the key presses fixes the order of the boxes: 0 and 1 are the refusals for b.pdf
  // and sub, 2 is the question for a.pdf.
  ASSERT_EQ(answerer.boxes().size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(answerer.boxes()[i].objectName, "deleteRefused");
    EXPECT_EQ(answerer.boxes()[i].caption, "Delete entries");
    EXPECT_EQ(answerer.boxes()[i].text, "You may not delete the selected entry! ");
  }
  EXPECT_EQ(answerer.boxes()[2].objectName, "deleteEntries") << "an unsigned file is asked for";
  EXPECT_TRUE(Find(ContractView(), "b.pdf"));
  EXPECT_FALSE(tenmark::TenMarkFile::instance().hasPendingChanges());

  // Without the signature entry the file is the bidder's again.
  QTreeWidgetItem* signatures = window->rootItems().item(3);
  ASSERT_TRUE(signatures && signatures->childCount() == 1);
  // Deleting a QTreeWidgetItem also takes it out of its parent. The signature over award_only.pdf
  // is not below this root, so that file stays held.
  delete signatures->child(0);
  EXPECT_FALSE(Held("b.pdf"));
  EXPECT_TRUE(Held("award_only.pdf"));
  // Changes the answer for later boxes only; the three already recorded stay, so the next one has
  // index 3.
  answerer.setButton("IDYES");
  PressDelete(Find(ContractView(), "b.pdf"));
  ASSERT_EQ(answerer.boxes().size(), 4u);
  EXPECT_EQ(answerer.boxes()[3].objectName, "deleteEntries");
  EXPECT_FALSE(Find(ContractView(), "b.pdf"));
}

TEST_F(DeleteAndDrop, ANameClashOrAWrongExtensionInsertsNothing) {
  DokuListViewItem* anlagen = Find(ContractView(), "Anlagen");
  ASSERT_TRUE(anlagen);
  // A file on disk named sub, without an extension, which meets the folder sub already in Anlagen.
  const std::string clash = DiskFile("drop1/sub", "same name as the folder");
  const std::string fine = DiskFile("drop1/fine.pdf", "fine");
  BoxAnswerer answerer;
  // One clash refuses the whole drop, so fine.pdf is not inserted either. The name is checked
  // before the extension: sub has none and only pdf is taken here, yet the single box speaks of
  // overwriting.
  EXPECT_FALSE(Drop(anlagen, {QString::fromStdString(fine), QString::fromStdString(clash)}));
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].caption, "Import");
  EXPECT_EQ(answerer.boxes()[0].text.rfind("You are about to overwrite a file/folder", 0), 0u);
  // Extensions are compared with regard to case, so PDF is refused where pdf is allowed.
  const std::string upper = DiskFile("drop2/a.PDF", "upper case");
  EXPECT_FALSE(Drop(anlagen, {QString::fromStdString(upper)}));
  ASSERT_EQ(answerer.boxes().size(), 2u);
  EXPECT_EQ(answerer.boxes()[1].text,
            "Files inserted into this folder must have one of the following extensions:\npdf\n");
  EXPECT_FALSE(Find(ContractView(), "fine.pdf"));
  EXPECT_FALSE(Find(ContractView(), "a.PDF"));
  EXPECT_FALSE(tenmark::TenMarkFile::instance().hasPendingChanges());
  // The award tree and the alternative-offers folder take nothing.
  EXPECT_FALSE(Drop(Find(ContractView(), "award_only.pdf"), {QString::fromStdString(fine)}));
  EXPECT_FALSE(alternativeOffersFolder()->takesFiles());
  // The count is still 2, so the drop onto the award tree was refused without a box.
  EXPECT_EQ(answerer.boxes().size(), 2u);
}

TEST_F(DeleteAndDrop, ExtensionsAreEverythingAfterTheFirstDot) {
  struct ExtensionCase {
    const char* name;
    const char* extension;
  };
  // The part after the first dot counts, so b.tar.pdf has the extension tar.pdf and not pdf. A
  // name without a dot has an empty one.
  for (const ExtensionCase& c : {ExtensionCase{"x.tar.gz", "tar.gz"},
                                 {"a.PDF", "PDF"},
                                 {"plain", ""},
                                 {"b.tar.pdf", "tar.pdf"}})
    EXPECT_EQ(FileNode::completeExtension(c.name).toStdString(), c.extension) << c.name;
  // A folder's own empty extension counts, deeper levels do not.
  DiskFile("Anlagen2/a.pdf", "a");
  DiskFile("Anlagen2/deeper/inner.doc", "d");
  FileNode node;
  node.scan(QFileInfo(QString::fromStdString(folder.File("Anlagen2"))));
  // The two children are a.pdf and the folder deeper. The folder's empty extension makes {"pdf"}
  // fail, while inner.doc one level down does not count against {"", "pdf"}.
  ASSERT_EQ(node.children().size(), 2u);
  EXPECT_FALSE(node.extensionsAllowed({"pdf"}));
  EXPECT_TRUE(node.extensionsAllowed({"", "pdf"})) << "deeper levels are not looked at";
}

TEST_F(DeleteAndDrop, ADroppedFolderBecomesAPlaceholderThatTakesFurtherDrops) {
  DokuListViewItem* eigene = Find(ContractView(), "Eigene");
  ASSERT_TRUE(eigene);
  DiskFile("mine/x.txt", "x text");
  DiskFile("mine/inner/deep.bin", "deep");
  BoxAnswerer answerer;
  // The folder is dropped as a whole, so its file x.txt and its subfolder inner come in together.
  EXPECT_TRUE(Drop(eigene, {QString::fromStdString(folder.File("mine"))}));
  DokuListViewItem* mine = Find(ContractView(), "mine");
  ASSERT_TRUE(mine);
  EXPECT_TRUE(mine->takesFiles());
  EXPECT_TRUE(mine->proxy()->entry().placeholder);
  EXPECT_EQ(mine->child(0)->text(0).toStdString(), "inner") << "sorted by name ignoring case";
  const std::string extra = DiskFile("later/y.doc", "y doc");
  // The new folder takes a further file, this time by a move, which movedHere reports afterwards.
  EXPECT_TRUE(Drop(mine, {QString::fromStdString(extra)}, Qt::MoveAction));
  EXPECT_TRUE(ContractView()->movedHere());
  EXPECT_TRUE(answerer.boxes().empty());
  ASSERT_TRUE(tenmark::TenMarkFile::instance().saveToFile(&operation, package.c_str()));
  const auto entries = tenmark::testing::PythonEntries(package);
  // After the save the files lie below heftung2/Eigene under the same relative paths as on disk,
  // with the later y.doc beside them.
  EXPECT_EQ(entries.at("heftung2/Eigene/mine/x.txt"), "x text");
  EXPECT_EQ(entries.at("heftung2/Eigene/mine/inner/deep.bin"), "deep");
  EXPECT_EQ(entries.at("heftung2/Eigene/mine/y.doc"), "y doc");
  EXPECT_NE(entries.at("content.xml").find("<name>mine</name>"), std::string::npos);
}

TEST_F(DeleteAndDrop, HoveringOverAClosedFolderOpensItAndLeavingRestoresTheCurrentItem) {
  DokuListView* view = ContractView();
  DokuListViewItem* sub = Find(view, "sub");
  DokuListViewItem* shared = Find(view, "shared.pdf");
  ASSERT_TRUE(sub && shared);
  // Anlagen must be open, or sub has no visible rectangle to hover over; sub itself starts closed,
  // so that its opening can be seen.
  Find(view, "Anlagen")->setOpen(true);
  sub->setOpen(false);
  // This is the item the view has to return to when the drag leaves.
  view->setCurrentItem(shared);
  // The drag events keep only a pointer to this object, so it has to outlive them.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(DiskFile("hover.pdf", "h")))});
  const QPoint at = view->visualItemRect(sub).center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  EXPECT_FALSE(move.isAccepted()) << "sub is no placeholder";
  // Right after the move sub is still closed, since opening waits for a delay. The event loop has
  // to run for it, and 3000 ms leaves ample room.
  EXPECT_FALSE(sub->isExpanded());
  EXPECT_TRUE(ProcessUntil([&] { return sub->isExpanded(); }, 3000)) << "opened after 750 ms";
  // Opening by hovering is recorded in the entry too, not only in the view.
  EXPECT_TRUE(sub->proxy()->entry().is_open);
  QDragLeaveEvent leave;
  QApplication::sendEvent(view->viewport(), &leave);
  EXPECT_EQ(view->currentItem(), shared);
  EXPECT_TRUE(shared->isSelected());
}

TEST(NarrowToBytes, KeepsTheLowByteOfEachCodeUnit) {
  // U+00E4 keeps 0xe4, and U+20AC loses its upper byte 0x20 and gives 0xac. The zero unit ends the
  // text, so q is not read and 4 bytes result.
  const char16_t text[] = {u'A', u'\u00e4', u'\u20ac', u'z', 0, u'q'};
  const pelmo::ByteString bytes = narrowToBytes(text);
  ASSERT_EQ(bytes.size(), 4u);
  EXPECT_EQ(bytes.data()[0], 'A');
  EXPECT_EQ(bytes.data()[1], 0xe4);
  EXPECT_EQ(bytes.data()[2], 0xac);
  EXPECT_EQ(bytes.data()[3], 'z');
  // A null pointer gives an empty string instead of being read.
  EXPECT_TRUE(narrowToBytes(nullptr).empty());
}

}  // namespace
