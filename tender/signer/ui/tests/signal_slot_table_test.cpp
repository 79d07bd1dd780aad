// The signal and slot interfaces of the application's classes: every signature resolves through
// the class's own meta-object with its access; later parts add their classes' rows.
#include <gtest/gtest.h>

#include <QMetaMethod>

#include "tender/signer/gui_util/id_button.h"
#include "tender/signer/gui_util/info_about.h"
#include "tender/signer/gui_util/link.h"
#include "tender/signer/gui_util/single_application.h"
#include "tender/signer/gui_util/translator_table.h"
#include "tender/signer/ui/doku_actions.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/hyper_text.h"
#include "tender/signer/ui/info_widget.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/lv_splitter.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"
#include "tender/signer/ui/update_checker.h"
#include "tender/signer/ui/version_update_dialog.h"

namespace {

// Holds the expected signals and slots of the application's classes as table rows and compares
// them with the meta-objects Qt generates. The first test walks the table and checks class name,
// direct base, signature and access for each row; the second covers classes that must add no
// methods of their own. Both read static meta-objects, so neither a class instance nor an
// application object is needed. String-based connections are resolved at run time, so a renamed
// slot would still compile; here it fails a test. A method that has no row goes unnoticed.
enum class Kind { Signal, Slot };
enum class Access { Public, Protected, Private };

// One expected method. The pointers refer to static meta-objects and string literals, so a row
// owns nothing and stays valid for the whole run.
struct InterfaceRow {
  const QMetaObject* meta;
  // Qualified with its namespace or outer class, as in "gui_util::Link" or
  // "MainWindow::DokuActions", because className() reports that form.
  const char* className;
  // The direct base, not a distant one: tenmark::GaebLvItemProxy names
  // tenmark::AbstractLvItemProxy, whose own row names DokuItemProxy.
  const char* base;
  Kind kind;
  // Parameter types without names. The spelling may follow the header, since the test normalises
  // it before the lookup.
  const char* signature;
  // Signal rows are all Pub, because Qt's signals keyword expands to public.
  Access access;
};

// S and L pick the lookup function for a row, Pub, Pro and Pri the access that QtAccess()
// translates.
constexpr Kind S = Kind::Signal;
constexpr Kind L = Kind::Slot;
constexpr Access Pub = Access::Public;
constexpr Access Pro = Access::Protected;
constexpr Access Pri = Access::Private;

// The lookup uses the complete signature, so overloads need a row each, as open() and open(const
// QFileInfo*) have. A method declared again in a subclass also gets its own row there: import() is
// listed for both tenmark::AbstractLvItemProxy and tenmark::GaebLvItemProxy.
const InterfaceRow kInterfaceRows[] = {
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", S, "opened(const QFileInfo*)",
     Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L,
     "installNewVersion(QFileInfo*,const tenmark::VersionNumber)", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "notifyUpToDate()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "updateStatusBarMessage()",
     Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "open()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "open(const QFileInfo*)", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "close()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "save()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "saveAs()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "saveAs(QString*)", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "quit()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "createNA()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "completeWizard()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "integrityCheck()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "fillForm()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "fillFormSilently(ALock&)",
     Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "setPdfShellExec(bool)", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "slotTimer()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "slotLockFileTimer()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "printList()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "openVerifyLog()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "verifySign()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "encryptDecrypt()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "slotSignH1()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "slotSignH2_D()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "slotSignH2_M()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "slotSignRec()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "updateMenu()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L,
     "slotUpdateInfo(QTreeWidgetItem*)", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "tabChanged(QWidget*)", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "infoAbout()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "showStatusBar()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "showStdTools()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "slotShowButtonText()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "undo()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "redo()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "languageChange()", Pro},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L, "updatePackage()", Pub},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L,
     "checkUpdateResponsed(QString&,QString&,void*&)", Pro},
    {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", L,
     "getFileResponsed(QString&,QString&)", Pro},
    {&MainWindow::DokuActions::staticMetaObject, "MainWindow::DokuActions", "TranslatorTable", L, "init()", Pub},
    {&MainWindow::DokuActions::staticMetaObject, "MainWindow::DokuActions", "TranslatorTable", L, "updateMenu()", Pub},
    {&MainWindow::DokuActions::staticMetaObject, "MainWindow::DokuActions", "TranslatorTable", L, "translate()", Pub},
    {&MainWindow::DokuActions::staticMetaObject, "MainWindow::DokuActions", "TranslatorTable", L, "helpTips()", Pub},
    {&MainWindow::DokuActions::staticMetaObject, "MainWindow::DokuActions", "TranslatorTable", L, "helpTopics()", Pub},
    {&MainWindow::DokuActions::staticMetaObject, "MainWindow::DokuActions", "TranslatorTable", L, "helpManual()", Pub},
    {&MainWindow::DokuActions::staticMetaObject, "MainWindow::DokuActions", "TranslatorTable", L, "helpOnlinesupport()", Pub},
    {&TranslatorTable::staticMetaObject, "TranslatorTable", "QObject", L, "slotAction(QAction*)",
     Pub},
    {&UpdateChecker::staticMetaObject, "UpdateChecker", "QNetworkAccessManager", S,
     "pending(QUrl*,const tenmark::VersionNumber&)", Pub},
    {&UpdateChecker::staticMetaObject, "UpdateChecker", "QNetworkAccessManager", S, "upToDate()",
     Pub},
    {&UpdateChecker::staticMetaObject, "UpdateChecker", "QNetworkAccessManager", S,
     "newVersionAvailable(QFileInfo*,const tenmark::VersionNumber)", Pub},
    {&UpdateChecker::staticMetaObject, "UpdateChecker", "QNetworkAccessManager", S,
     "dataTransferProgress(int,int,QNetworkReply*)", Pub},
    {&UpdateChecker::staticMetaObject, "UpdateChecker", "QNetworkAccessManager", L, "check()", Pub},
    {&UpdateChecker::staticMetaObject, "UpdateChecker", "QNetworkAccessManager", L, "check(bool)",
     Pub},
    {&UpdateChecker::staticMetaObject, "UpdateChecker", "QNetworkAccessManager", L,
     "append(const QByteArray&,QNetworkReply*)", Pri},
    {&UpdateChecker::staticMetaObject, "UpdateChecker", "QNetworkAccessManager", L,
     "parseReleaseInfo(QNetworkReply*)", Pri},
    {&UpdateChecker::staticMetaObject, "UpdateChecker", "QNetworkAccessManager", L,
     "download(QUrl*)", Pri},
    {&UpdateChecker::staticMetaObject, "UpdateChecker", "QNetworkAccessManager", L,
     "downloadFinished(QNetworkReply*)", Pri},
    {&VersionUpdateDialog::staticMetaObject, "VersionUpdateDialog", "QDialog", L, "linkClicked()",
     Pub},
    {&gui_util::InfoAbout::staticMetaObject, "gui_util::InfoAbout", "QDialog", L, "linkClicked()",
     Pub},
    {&gui_util::IDButton::staticMetaObject, "gui_util::IDButton", "QPushButton", S,
     "clickedID(int)", Pub},
    {&gui_util::IDButton::staticMetaObject, "gui_util::IDButton", "QPushButton", L, "slotClicked()",
     Pub},
    {&gui_util::Link::staticMetaObject, "gui_util::Link", "QLabel", S, "clicked()", Pub},
    {&HyperText::staticMetaObject, "HyperText", "QTextBrowser", L, "openBrowser(const QString&)",
     Pro},
    {&InfoWidget::staticMetaObject, "InfoWidget", "QWidget", L, "slotTextChanged()", Pub},
    {&DokuListView::staticMetaObject, "DokuListView", "QTreeWidget", L, "openFolder()", Pub},
    {&DokuListView::staticMetaObject, "DokuListView", "QTreeWidget", L, "slotOpenEntry()", Pub},
    {&DokuListView::staticMetaObject, "DokuListView", "QTreeWidget", L,
     "slotRightButtonClicked(QTreeWidgetItem*,const QPoint&,int)", Pub},
    {&DokuListView::staticMetaObject, "DokuListView", "QTreeWidget", L, "translate()", Pub},
    {&LVSplitter::staticMetaObject, "LVSplitter", "QSplitter", L, "selectItem(QTreeWidgetItem*)",
     Pub},
    {&DokuItemProxy::staticMetaObject, "DokuItemProxy", "QObject", L, "print()", Pub},
    {&tenmark::AbstractLvItemProxy::staticMetaObject, "tenmark::AbstractLvItemProxy",
     "DokuItemProxy", L, "import()", Pub},
    {&tenmark::GaebLvItemProxy::staticMetaObject, "tenmark::GaebLvItemProxy",
     "tenmark::AbstractLvItemProxy", L, "import()", Pub},
    {&tenmark::GaebLvItemProxy::staticMetaObject, "tenmark::GaebLvItemProxy",
     "tenmark::AbstractLvItemProxy", L, "print()", Pub},
    {&QAItemProxy::staticMetaObject, "QAItemProxy", "DokuItemProxy", L, "printCleanup()", Pri},
};

// Maps by name because the numeric values differ: Access starts with Public as 0, whereas
// QMetaMethod starts with Private as 0. A plain cast would swap public and private.
QMetaMethod::Access QtAccess(Access access) {
  switch (access) {
    case Access::Public:
      return QMetaMethod::Public;
    case Access::Protected:
      return QMetaMethod::Protected;
    case Access::Private:
      return QMetaMethod::Private;
  }
  // Every enumerator returns inside the switch, so only a value outside the enum gets here;
  // without this line such a call would run off the end of the function.
  return QMetaMethod::Public;
}

// Names are checked with EXPECT, so the remaining checks of a row still run. The ASSERT lines
// guard a pointer or an index used afterwards; a failure there ends the test and leaves later rows
// unchecked.
TEST(SignalSlotInterfaces, EverySignatureResolvesInItsOwnClass) {
  for (const InterfaceRow& row : kInterfaceRows) {
    // All rows fail on the same source lines, so the trace tells which one it was. Starting with a
    // std::string makes + join text; two char pointers cannot be added.
    SCOPED_TRACE(std::string(row.className) + "::" + row.signature);
    EXPECT_STREQ(row.meta->className(), row.className);
    // superClass() is null for a class without a base meta-object, and the next line dereferences
    // it.
    ASSERT_NE(row.meta->superClass(), nullptr);
    EXPECT_STREQ(row.meta->superClass()->className(), row.base);
    // The index functions compare text exactly and expect the normalised form: "openBrowser(const
    // QString&)" becomes "openBrowser(QString)", and a const on a by-value parameter is dropped
    // too.
    const QByteArray normalised = QMetaObject::normalizedSignature(row.signature);
    // Each function finds its own kind only, so a slot listed as a signal gives -1. The index
    // counts from the root class, which is what method() expects.
    const int index = row.kind == Kind::Signal ? row.meta->indexOfSignal(normalised)
                                               : row.meta->indexOfSlot(normalised);
    // The lookup also searches base classes, so finding a method is not enough. With 9 inherited
    // methods the offset is 9: index 8 belongs to a base, 9 or more to the class itself. If
    // GaebLvItemProxy lost its own print(), the one of DokuItemProxy would be found below the
    // offset. The check also stops -1 before it reaches method().
    ASSERT_GE(index, row.meta->methodOffset()) << "declared by the class itself";
    EXPECT_EQ(row.meta->method(index).access(), QtAccess(row.access));
  }
}

// Adding a signal or slot to one of these classes fails here; the class then belongs in the table
// above instead.
TEST(SignalSlotInterfaces, ClassesWithoutMethodsOfTheirOwn) {
  const QMetaObject* const kBare[] = {&SingleApplication::staticMetaObject,
                                      &tmrk::staticMetaObject,
                                      &tmrk_help::staticMetaObject,
                                      &tmrk_gaeb::staticMetaObject,
                                      &tmrk_sia::staticMetaObject,
                                      &tmrk_integrity::staticMetaObject,
                                      &tmrk_content::staticMetaObject,
                                      &tmrk_mantel::staticMetaObject,
                                      &tmrk_signature::staticMetaObject,
                                      &tenmark::ExcelLVItemProxy::staticMetaObject,
                                      &tenmark::QuotationItemProxy::staticMetaObject};
  // Paired with kBare by position. The loop takes its bound from kBare, so both arrays must keep
  // the same length and order.
  const char* const kNames[] = {"SingleApplication",
                                "tmrk",
                                "tmrk_help",
                                "tmrk_gaeb",
                                "tmrk_sia",
                                "tmrk_integrity",
                                "tmrk_content",
                                "tmrk_mantel",
                                "tmrk_signature",
                                "tenmark::ExcelLVItemProxy",
                                "tenmark::QuotationItemProxy"};
  for (std::size_t i = 0; i < std::size(kBare); ++i) {
    SCOPED_TRACE(kNames[i]);
    // The name matters beyond this test: tr() uses the meta-object's class name as its translation
    // context, so a renamed class would no longer find its texts.
    EXPECT_STREQ(kBare[i]->className(), kNames[i]);
    // methodCount() includes inherited methods and methodOffset() counts just those. With 5
    // inherited both are 5; one own slot would make it 6 against 5.
    EXPECT_EQ(kBare[i]->methodCount(), kBare[i]->methodOffset())
        << "no signals or slots of its own";
  }
  EXPECT_STREQ(tmrk::staticMetaObject.superClass()->className(), "QObject");
}

}  // namespace
