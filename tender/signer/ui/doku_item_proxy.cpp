// The proxy base classes, the factory by type number and the ordinary file entry.
#include "tender/signer/ui/doku_item_proxy.h"

#include <QDir>
#include <QFileInfo>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/file_util.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/document_launcher.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"

using tenmark::ContentEntry;

namespace {

// Type numbers of the entries (content.xml's dattyp).
constexpr int kGaebRequest = 1;
constexpr int kGaebRequestAlt = 105;
constexpr int kGaebBid = 14;
constexpr int kGaebBidAlt = 106;
constexpr int kServiceEntrySheet = 32;
constexpr int kSignature = 101;
constexpr int kRecipient = 102;
constexpr int kRecipientsFolder = 103;
constexpr int kCatalogue = 107;
constexpr int kCatalogueAlt = 108;
constexpr int kSia = 110;
constexpr int kPriceList = 120;
constexpr int kCoverSignature = 200;
constexpr int kLotFolder = 10;
constexpr int kLockedFolder = 100;

const ContentEntry& emptyEntry() {
  static ContentEntry entry;
  return entry;
}

}  // namespace

DokuItemProxy::~DokuItemProxy() = default;

const ContentEntry& DokuItemProxy::entry() const { return emptyEntry(); }

ContentEntry& DokuItemProxy::entry() {
  // Writes to the shared empty entry are not kept: it is handed out fresh each time.
  static ContentEntry entry;
  entry = ContentEntry{};
  return entry;
}

QString DokuItemProxy::folderPath() const {
  if (!m_treeItem) return {};
  DokuItemProxy* parent = proxyOf(m_treeItem->parent());
  if (!parent) return {};
  QString folder = parent->path();
  if (!folder.endsWith('/')) folder += '/';
  return folder;
}

ProxyRef DokuItemProxy::create(const ContentEntry& entry) {
  switch (entry.dattyp) {
    case kGaebRequest:
    case kGaebRequestAlt:
    case kGaebBid:
    case kGaebBidAlt:
      return std::make_shared<tenmark::GaebLvItemProxy>(entry);
    case kServiceEntrySheet:
      return std::make_shared<LebItemProxy>(entry);
    case kSignature:
      return std::make_shared<SignItemProxy>(entry);
    case kRecipient:
      return std::make_shared<RecipientProxy>(entry);
    case kCatalogue:
    case kCatalogueAlt:
      return std::make_shared<QAItemProxy>(entry);
    case kSia:
      return std::make_shared<SiaItemProxy>(entry);
    case kPriceList:
      return std::make_shared<tenmark::ExcelLVItemProxy>(entry);
    case kCoverSignature:
      return std::make_shared<CoverSignItemProxy>(entry);
    default:
      break;
  }
  const QString destination = tenmark::formDefinition().destination;
  if (!destination.isEmpty() && entry.name == QFileInfo(destination).fileName())
    return std::make_shared<tenmark::QuotationItemProxy>(entry);
  return std::make_shared<FileItemProxy>(entry);
}

DokuItemProxy* proxyOf(QTreeWidgetItem* item) {
  DokuListViewItem* treeItem = DokuListViewItem::fromItem(item);
  return treeItem ? treeItem->proxy().get() : nullptr;
}

QString pathInsideFolder(const QString& folder, const QString& relative) {
  const QString root = QDir::cleanPath(QDir(folder).absolutePath());
  if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains('\\')) return {};
  const QString full = QDir::cleanPath(root + '/' + relative);
  if (!full.startsWith(root + '/')) return {};
  return full;
}

// FileItemProxy.

FileItemProxy::~FileItemProxy() = default;

QString FileItemProxy::caption() const {
  return m_entry.printed_string.isEmpty() ? m_entry.name : m_entry.printed_string;
}

QPixmap FileItemProxy::icon() const { return fileTypeIcon(m_entry.name); }

bool FileItemProxy::readData(ALock& operation, QByteArray& out) {
  return tenmark::TenMarkFile::instance().readFile(&operation, path().toUtf8().constData(), out,
                                                   false);
}

bool FileItemProxy::isStored() const {
  if (m_entry.folder) return true;
  return tenmark::TenMarkFile::instance().contains(path().toUtf8().constData());
}

bool FileItemProxy::refresh(ALock& operation) {
  MainWindow* window = MainWindow::of(operation);
  if (!window || !window->isWritable() || !m_launcher) return false;
  if (!m_launcher->update(operation)) return false;
  if (treeItem() && treeItem()->treeWidget()) treeItem()->treeWidget()->viewport()->update();
  window->showItemInfo(operation, this, true);
  touch();
  return true;
}

bool FileItemProxy::isEditable() const {
  if (m_entry.folder && m_entry.dattyp == kLockedFolder) return false;
  if (!m_entry.folder && (m_entry.dattyp == kSignature || m_entry.dattyp == kCoverSignature))
    return false;
  // What the bidder inserted, or what lies in a placeholder folder, is the bidder's to change.
  return m_entry.editable || m_entry.insidePlaceholder;
}

bool FileItemProxy::closeDocument() {
  if (!isEditable()) return false;
  if (m_launcher && m_launcher->running()) return false;
  m_launcher.reset();
  return true;
}

bool FileItemProxy::setDescription(const QString& text) {
  if (text == m_entry.description || (text.isEmpty() && m_entry.description.isEmpty()))
    return false;
  m_entry.description = text;
  touch();
  return true;
}

void FileItemProxy::fillInfo(ALock&, ItemInfo& info) {
  info.description = m_entry.description;
  info.addRow(tmrk::tr("Name"), m_entry.name);
  if (m_entry.placeholder)
    info.addRow(tmrk::tr("Type"), tmrk::tr("Placeholder"));
  else if (m_entry.folder && m_entry.dattyp == kLotFolder)
    info.addRow(tmrk::tr("Type"), tmrk::tr("Lot"));
  if (isEditable()) info.help = tmrk::tr("You can write your comments here");
  if (m_entry.folder) {
    if (m_entry.placeholder)
      info.help = tmrk::tr(
          "The bidder may place files in this folder.\nPlease copy your files or directories to "
          "the icon using "
          "drag & drop.\nYout can also insert files via contextmenu (right mouse button).");
    else if (m_entry.dattyp == kRecipientsFolder)
      info.help = tmrk::tr("This folder contains the authorized recipients.");
  } else if (editMode()) {
    info.help = tmrk_help::tr("Double click to open and edit this file.\n");
  } else {
    info.help = tmrk_help::tr(
        "Double click to open this file.\nPlease go to the \"contract documents\" tab to edit this "
        "file.  \n");
  }
}

bool FileItemProxy::canOpen() const {
  if (m_entry.folder) return false;
  return m_entry.dattyp != kSignature && m_entry.dattyp != kCoverSignature;
}

void FileItemProxy::open(ALock& operation) {
  if (!canOpen()) return;
  if (m_launcher) {
    if (m_launcher->running()) return;
    m_launcher.reset();
  }
  QByteArray data;
  if (!tenmark::TenMarkFile::instance().readFile(&operation, path().toUtf8().constData(), data,
                                                 true))
    return;
  MainWindow* window = MainWindow::of(operation);
  // The bid form shows the totals of the priced bills; a signed package keeps its bytes, and a
  // package opened read-only is not written by looking at it.
  if (window && window->isWritable() && !window->hasKindEntries()) {
    tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
    QByteArray filled;
    const QByteArray name = path().toUtf8();
    if (file.updateForm(&operation, filled, data, name.constData()) && filled != data) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(filled.constData());
      file.addOrReplaceFile(&operation, name.constData(), bytes, bytes + filled.size());
      data = filled;
    }
  }
  auto launcher = std::make_unique<tenmark::DocumentFileLauncher>(this, window);
  launcher->document().init(path(), true, this);
  const bool signedEntry = window && window->checkSignatureOf(operation, this);
  if (!launcher->document().write(data, signedEntry)) return;
  if (signedEntry) launcher->markReadOnly();
  if (!launcher->launch()) {
    launcher->document().remove();
    return;
  }
  markVisited();
  m_launcher = std::move(launcher);
}

bool FileItemProxy::isDocumentOpen() const { return m_launcher && m_launcher->running(); }

bool FileItemProxy::documentHeld() {
  if (!closeDocument()) return true;
  return m_launcher && m_launcher->readOnly();
}

bool FileItemProxy::extractToTemp(ALock& operation) {
  const QString target = pathInsideFolder(tenmark::TenMarkFile::instance().tempFolder(), path());
  if (target.isEmpty()) {
    LOG4CXX_WARN(
        tenmark::fileLogger(),
        "extractToTemp: " << path().toStdString() << " leaves the working folder; nothing written");
    return false;
  }
  QByteArray bytes;
  if (!tenmark::TenMarkFile::instance().readFile(&operation, path().toUtf8().constData(), bytes,
                                                 true))
    return false;
  return pelmo::FileUtil::writeFile(
      pelmo::ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size())),
      QFile::encodeName(target).constData());
}

void FileItemProxy::markVisited() {
  if (m_entry.visited) return;
  m_entry.visited = true;
  tenmark::TenMarkFile::instance().beginTransaction();
}
