/*
 * Signs the documents below one root tree item and stores the result as a new signature entry.
 * SignDialog::sign drives the whole run: it refuses while files are open externally, collects the
 * documents, builds the bid summary, has both confirmed in a dialog, lets the MIME writer produce
 * the message in memory, and then adds the entry and its bytes to the package. The collected item
 * pointers are borrowed from the tree and used in one order for the dialog's rows and the
 * message's files. The tree gets its new entry only after the writer has finished without an
 * error.
 */
#include "tender/signer/bid/sign_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/contract/result_codes.h"
#include "tender/signer/bid/certificate_subject.h"
#include "tender/signer/bid/signature_checks.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/lib/certdlg/cert_texts.h"
#include "tender/signer/lib/mime/mime_writer.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/smime_reader.h"
#include "platform/ui/qt/window_handle.h"

namespace tenmark {

namespace {

constexpr int kSignatureEntry = 101;
constexpr int kRecipientEntry = 102;
constexpr int kPointingHand = 13;

// Its tr() translates in the context the texts are filed under.
class SignDialogTexts {
  Q_DECLARE_TR_FUNCTIONS(SignDialog)
};

void warn(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Warning, SignDialogTexts::tr("Sign"), message, QMessageBox::NoButton,
                  parent);
  box.setObjectName(QStringLiteral("signWarning"));
  box.addButton(SignDialogTexts::tr("OK"), QMessageBox::AcceptRole)
      ->setObjectName(QStringLiteral("IDOK"));
  box.exec();
}

// Only a click on the Yes button itself gives true, so dismissing the box any other way counts as
// no.
bool askYes(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Warning, SignDialogTexts::tr("Sign"), message, QMessageBox::NoButton,
                  parent);
  box.setObjectName(QStringLiteral("signQuestion"));
  QPushButton* yes = box.addButton(SignDialogTexts::tr("Yes"), QMessageBox::YesRole);
  yes->setObjectName(QStringLiteral("IDYES"));
  box.addButton(SignDialogTexts::tr("No"), QMessageBox::NoRole)
      ->setObjectName(QStringLiteral("IDNO"));
  box.exec();
  return box.clickedButton() == yes;
}

bool isDocument(const DokuItemProxy& proxy) { return !proxy.isFolder() && !entry_kind::isSignature(proxy.entry()); }

// Walks the tree parent first. The return for a signature entry comes before the failure count and
// the recursion, so its subtree adds neither documents nor failures. An item without a proxy adds
// nothing itself, but its children are still visited.
void collect(QTreeWidgetItem* item, bool code102Only, SignableItems& out) {
  DokuListViewItem* own = DokuListViewItem::fromItem(item);
  if (own && own->proxy()) {
    const DokuItemProxy& proxy = *own->proxy();
    if (entry_kind::isSignature(proxy.entry())) return;
    if (isDocument(proxy) && (!code102Only || proxy.entry().dattyp == kRecipientEntry)) out.items.push_back(own);
    // Counted outside the document test, so folders and documents left out by the filter count
    // too: with code102Only, a type 102 entry beside a type 13 entry whose visitState is 1 gives
    // one item and one failure.
    if (proxy.entry().visitState == 1) ++out.failed;
  }
  for (int i = 0; i < item->childCount(); ++i) collect(item->child(i), code102Only, out);
}

// Receives the message piece by piece; context is the QByteArray given to setOutput. A length of
// zero or less adds nothing.
void appendToByteArray(void* context, const char* data, int length) {
  if (length > 0) static_cast<QByteArray*>(context)->append(data, length);
}
// The cast drops the function's type, so the compiler cannot notice when appendToByteArray's
// parameters stop matching the writer's call. Change them only together with the writer's
// interface.
const void* const kByteArrayTable[] = {reinterpret_cast<const void*>(&appendToByteArray)};

QByteArray latin1RoundTrip(const QString& text) { return text.toLatin1(); }

}  // namespace

// A null root item gives an empty result with no failures.
SignableItems collectSignableItems(QTreeWidgetItem* item, bool code102Only) {
  SignableItems out;
  if (item) collect(item, code102Only, out);
  return out;
}

QString signedDisplayName(DokuListViewItem* item) { return item->displayPath(); }

}  // namespace tenmark

using tenmark::SignableItems;

FileListBox::FileListBox(QWidget* parent, const QPixmap& icon)
    : QListWidget(parent), m_savedCursor(viewport()->cursor()), m_icon(icon) {
  setSelectionMode(QAbstractItemView::NoSelection);
  // Without mouse tracking, itemEntered and viewportEntered would fire only while a button is
  // held, and the hand cursor would not follow the pointer.
  setMouseTracking(true);
  QPalette colours = palette();
  // The list takes the parent's window colour as its background so that it blends into the dialog.
  // Without a parent it keeps its own.
  if (parent) colours.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
  colours.setColor(QPalette::Text, Qt::blue);
  setPalette(colours);
  connect(this, &QListWidget::itemEntered, this, &FileListBox::slotOnItem);
  connect(this, &QListWidget::viewportEntered, this, &FileListBox::slotOnViewport);
}

// Appends at the end, whatever the base class's insertItem overloads do, so rows keep the order of
// the calls. The list owns the new item.
void FileListBox::insertItem(const QString& text) { addItem(new QListWidgetItem(QIcon(m_icon), text)); }

void FileListBox::slotOnItem(QListWidgetItem*) { viewport()->setCursor(Qt::PointingHandCursor); }

void FileListBox::slotOnViewport() { viewport()->setCursor(m_savedCursor); }

// The summary is expected as Latin-1 bytes. The selection vector is copied, but the items in it
// still belong to the tree and must outlive the dialog.
SignDialog::SignDialog(ALock* context, QWidget* parent, const QByteArray& summary,
                       const std::vector<DokuListViewItem*>& selection)
    : QDialog(parent), m_selection(selection), m_context(context) {
  setObjectName(QStringLiteral("SignDialog"));
  setWindowTitle(shownPackage(context));
  m_text = new QTextEdit(this);
  m_text->setReadOnly(true);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_text->setWordWrapMode(QTextOption::WordWrap);
  m_text->setMinimumSize(500, 150);
  m_text->setMaximumSize(500, 400);
  QPalette colours = m_text->palette();
  colours.setColor(QPalette::Base, palette().color(QPalette::Window));
  m_text->setPalette(colours);
  m_text->setPlainText(QString::fromLatin1(summary));
  m_list = new FileListBox(this, fileTypeIcon(QStringLiteral("document.pdf")));
  // One row per selected item in the same order, which lets listItemSelected use a row number as
  // an index into m_selection. Sorting or filtering the list would open the wrong document.
  for (DokuListViewItem* item : m_selection) m_list->insertItem(tenmark::signedDisplayName(item));
  m_continue = new QPushButton(tenmark::SignDialogTexts::tr("Continue"), this);
  m_continue->setObjectName(QStringLiteral("continue"));
  m_continue->setDefault(true);
  m_cancel = new QPushButton(tenmark::SignDialogTexts::tr("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("cancel"));
  connect(m_continue, &QPushButton::clicked, this, &SignDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &SignDialog::reject);
  // itemClicked is emitted even though the list allows no selection, so a click can open a
  // document without leaving a row marked.
  connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { listItemSelected(m_list->row(item)); });

  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->addSpacing(20);
  column->addWidget(new QLabel(tenmark::SignDialogTexts::tr("Bidding text"), this));
  column->addSpacing(5);
  column->addWidget(m_text);
  column->addSpacing(20);
  column->addWidget(
      new QLabel(tenmark::SignDialogTexts::tr("Contract documents (Attachments)"), this));
  column->addSpacing(5);
  column->addWidget(m_list);
  column->addSpacing(20);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_continue);
  buttons->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  buttons->addWidget(m_cancel);
  column->addLayout(buttons);
  column->addSpacing(20);
  // Built with the dialog as parent, this becomes its top layout. The column and the button row
  // are created without a parent and get one through addLayout.
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(20, 0, 20, 0);
  outer->addLayout(column);
  m_continue->setFocus();
}

QString SignDialog::shownPackage(const ALock* context) {
  const MainWindow* window = MainWindow::of(context);
  return window ? window->shownPackagePath() : tenmark::TenMarkFile::instance().archivePath();
}

QString SignDialog::text() const { return QString::fromLatin1(tenmark::latin1RoundTrip(m_text->toPlainText())); }

// Checked again here although sign has already done so, because a click in the list can open a
// document while the dialog is up. Returning without the base call keeps the dialog open, so the
// person can close the file and press Continue again.
void SignDialog::accept() {
  if (DokuListViewItem::anyFileOpenExternally()) {
    tenmark::warn(this,
                  tenmark::SignDialogTexts::tr("Please close all open files before signing!"));
    return;
  }
  QDialog::accept();
}

// The negative test has to come first, since -1 cast to size_t would become a huge index. Without
// a context nothing is opened.
void SignDialog::listItemSelected(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_selection.size() || !m_context) return;
  m_selection[static_cast<std::size_t>(index)]->open(*m_context);
}

// Returns false on each early exit. The person sees a message for these except where the kind is
// unknown, a question or the dialog was declined, or the signing was cancelled.
bool SignDialog::sign(ALock* context, QWidget* parent, RootItems& roots, int kind, bool showDialog) {
  using namespace tenmark;
  if (DokuListViewItem::anyFileOpenExternally()) {
    warn(parent, SignDialogTexts::tr("Please close all documents before signing! "));
    return false;
  }
  if (kind != kAwardDocuments && kind != kRecipientEntries && kind != kBid) return false;
  // Documents come from root item 1 for the bid and from root item 0 otherwise. Kind 1, for
  // example, reads item 0 with the type 102 filter, and its signature goes below item 2.
  const SignableItems selection =
      collectSignableItems(roots.item(kind == kBid ? 1 : 0), kind == kRecipientEntries);
  if (selection.failed > 0 &&
      !askYes(parent, SignDialogTexts::tr(
                          "Some documents are incomplete. Do you still want to sign them?")))
    return false;
  TenMarkFile& file = TenMarkFile::instance();
  // The kernel's dialogs for the signature belong to the window the person works in.
  MimeWriter writer(file.tempFolder().toLocal8Bit().toStdString(),
                    static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(
                        platform::ui::ActiveWindowHandle(parent))));
  // The kernel's request names the bid's package, not the message's file in the work folder.
  writer.setShownName(QFile::encodeName(shownPackage(context)).toStdString());
  QString summary, error;
  // A package without a bidding form also succeeds here and leaves the summary empty, so signing
  // goes on with an empty text.
  if (!file.createBidSummary(context, summary, error)) {
    warn(parent, error);
    return false;
  }
  // Created even when it is not shown, because its text() supplies the text to be signed. Both
  // paths therefore sign the same string.
  SignDialog dialog(context, parent, summary.toLatin1(), selection.items);
  if (showDialog && dialog.exec() != QDialog::Accepted) return false;
  const QString shown = dialog.text();
  QByteArray message;
  writer.setFileHook({&readPackageEntry, context});
  // The finished message is gathered in memory through appendToByteArray and reaches the package
  // only after finish has succeeded.
  writer.setOutput(&message, kByteArrayTable);
  // The text as the dialog showed it, in the charset the message names.
  const QByteArray utf8 = shown.toUtf8();
  writer.setText(pelmo::ByteString(utf8.constData(), static_cast<std::size_t>(utf8.size())), pelmo::ByteString("utf-8"));
  for (DokuListViewItem* item : selection.items) {
    // The two strings differ in purpose and encoding: the name is the displayed path in the local
    // 8-bit charset, the path is the item's own path in UTF-8.
    const QByteArray name = signedDisplayName(item).toLocal8Bit();
    const QByteArray path = item->path().toUtf8();
    writer.addFile(pelmo::ByteString(name.constData(), static_cast<std::size_t>(name.size())),
                   pelmo::ByteString(path.constData(), static_cast<std::size_t>(path.size())));
  }
  const auto code = static_cast<DWORD>(writer.finish());
  if (CqemFailed(code)) {
    // Cancelling is the person's own choice, so it ends without a warning.
    if (code != QEM_E_CANCELLED) warn(parent, SignDialogTexts::tr("Signing failed."));
    return false;
  }
  const std::vector<unsigned char>& certificate = writer.signerCertificate();
  MainWindow* window = MainWindow::of(context);
  TabRef tab = window ? (kind == kBid ? window->contractDocumentsTab(true) : window->awardDocumentsTab(true)) : TabRef();
  if (tab) tab->resetSplitter();
  // Root items 2 and 3 are the trees that collectSignatures walks, so the new entry is included in
  // the verification at the end.
  DokuListViewItem* folder = roots.item(kind == kBid ? 3 : 2);
  if (!folder) {
    warn(parent, SignDialogTexts::tr("Signing failed."));
    return false;
  }
  folder->setOpen(true);
  ContentEntry entry;
  // One certificate can sign the same folder more than once, so its fingerprint alone would not
  // tell the entries apart. It serves as the beginning from which uniqueChildName forms the name.
  entry.name = folder->uniqueChildName(
      certFingerprintText(certificate.data(), static_cast<unsigned>(certificate.size())) + ".");
  entry.printed_string = certificateSubjectText(certificate);
  entry.dattyp = kSignatureEntry;
  entry.visited = true;
  ItemProxyFactory factory(true);
  DokuListViewItem* item = factory.appendItem(folder, entry);
  // The event must be on the heap, since postEvent takes ownership and delivers it later from the
  // event loop.
  if (parent) QApplication::postEvent(parent, new EntryTextEvent(item->text(0)));
  const QByteArray path = item->path().toUtf8();
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.constData());
  // The bytes are filed under the item's path, so the item has to be in the tree before this call.
  file.addOrReplaceFile(context, path.constData(), bytes, bytes + message.size());
  if (QTreeWidget* view = item->treeWidget()) view->setCurrentItem(item);
  // Runs last because the new signature can be read and verified only once its bytes are stored.
  if (window && context) verifySignatures(*window, *context);
  return true;
}
