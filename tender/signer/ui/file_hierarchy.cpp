// Capturing, checking and inserting dropped or pasted files.
#include "tender/signer/ui/file_hierarchy.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "tender/signer/model/package/content_entry.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/doku_list_view.h"

namespace {

constexpr int kMaxClipboardFormats = 100;

}  // namespace

// Records the names only; file contents are read later by insertInto(), so a file that changes or
// vanishes in between is taken as it is then. Calling it again replaces the earlier children.
void FileNode::scan(const QFileInfo& info) {
  m_info = info;
  m_children.clear();
  if (!info.isDir()) return;
  const QFileInfoList entries =
      QDir(info.absoluteFilePath())
          .entryInfoList(QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                         QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& entry : entries) {
    auto child = std::make_shared<FileNode>();
    child->scan(entry);
    m_children.push_back(std::move(child));
  }
}

// Compares with case, so "Plan.pdf" and "plan.pdf" do not clash. Without an item there is nothing
// to clash with.
bool FileNode::nameIsFree(QTreeWidgetItem* item) const {
  if (!item) return true;
  const QString name = m_info.fileName();
  for (int i = 0; i < item->childCount(); ++i)
    if (item->child(i)->text(0) == name) return false;
  return true;
}

// Cuts at the first dot: "plan.tar.gz" gives "tar.gz", not "gz".
QString FileNode::completeExtension(const QString& name) {
  const qsizetype dot = name.indexOf('.');
  return dot < 0 ? QString() : name.mid(dot + 1);
}

// Folders are tested like files, so a folder named without a dot passes only if the set contains
// the empty string. The test goes one level down and does not recurse.
bool FileNode::extensionsAllowed(const std::set<QString>& allowed) const {
  if (!allowed.count(completeExtension(m_info.fileName()))) return false;
  for (const auto& child : m_children)
    if (!allowed.count(completeExtension(child->m_info.fileName()))) return false;
  return true;
}

// Checks neither names nor extensions; isNewIn() and hasAllowedExtension() answer those questions
// and have to be asked beforehand.
void FileNode::insertInto(ALock& operation, QTreeWidgetItem* parent) const {
  tenmark::ContentEntry entry;
  entry.name = m_info.fileName();
  entry.insidePlaceholder = true;
  ItemProxyFactory factory(true);
  if (m_info.isDir()) {
    entry.folder = true;
    entry.placeholder = true;
    // The folder's item must exist before its children, which are appended below it.
    DokuListViewItem* item = factory.appendItem(parent, entry);
    for (const auto& child : m_children) child->insertInto(operation, item);
    return;
  }
  QFile file(m_info.absoluteFilePath());
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  // A file that breaks off while being read is skipped before its item is made, so no item appears
  // for incomplete data.
  if (file.error() != QFileDevice::NoError) return;
  DokuListViewItem* item = factory.appendItem(parent, entry);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  // The package path comes from the new item, so the item has to be in the tree first. The
  // contents are passed as a begin and an end pointer.
  tenmark::TenMarkFile::instance().addOrReplaceFile(&operation, item->path().toUtf8().constData(),
                                                    data, data + bytes.size());
}

// Addresses that are not local files are dropped, so a mixed source yields its local part. The old
// nodes are cleared first, which leaves the hierarchy empty after a false result.
bool FileHierarchy::fromMimeSource(const QMimeData* source) {
  m_nodes.clear();
  if (!source || !source->hasUrls()) return false;
  QStringList paths;
  for (const QUrl& url : source->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return false;
  for (const QString& path : paths) {
    auto node = std::make_shared<FileNode>();
    node->scan(QFileInfo(path));
    m_nodes.push_back(std::move(node));
  }
  return true;
}

bool FileHierarchy::fromClipboard() {
  QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data) return false;
  const QStringList formats = data->formats();
  for (qsizetype i = 0; i < formats.size() && i < kMaxClipboardFormats; ++i)
    if (fromMimeSource(data)) return true;
  return false;
}

// Looks only at the item's direct children. An empty hierarchy counts as new, and
// hasAllowedExtension() is likewise true for it, so empty() has to be asked separately.
bool FileHierarchy::isNewIn(QTreeWidgetItem* item) const {
  for (const auto& node : m_nodes)
    if (!node->nameIsFree(item)) return false;
  return true;
}

bool FileHierarchy::hasAllowedExtension(const std::set<QString>& allowed) const {
  for (const auto& node : m_nodes)
    if (!node->extensionsAllowed(allowed)) return false;
  return true;
}

void FileHierarchy::insertInto(ALock& operation, QTreeWidgetItem* item) const {
  for (const auto& node : m_nodes) node->insertInto(operation, item);
}

pelmo::ByteString narrowToBytes(const char16_t* text) {
  pelmo::ByteString bytes;
  if (!text) return bytes;
  std::string narrow;
  for (const char16_t* p = text; *p; ++p) narrow += static_cast<char>(*p & 0xff);
  return pelmo::ByteString(narrow);
}
