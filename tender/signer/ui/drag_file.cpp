// Dragging entries out of the package tree: the drag file and the view's drag start.
#include "tender/signer/ui/drag_file.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "tender/libs/util/file_util.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/guarded_operation.h"
#include "tender/signer/ui/main_window.h"

// Turns a press on a tree item into a drag of a real file: once the pointer has moved far enough,
// the entry's bytes are written to the working folder and offered as a file URL. One process-wide
// reference keeps that file on disk after the drag call returns. When the drag ends as a move, the
// source entry is removed under a second guarded operation, since the first has ended before the
// drag starts.
DragFile::~DragFile() {
  if (m_path.empty()) return;
  pelmo::FileUtil::removeFile(m_path.c_str());
  pelmo::FileUtil::removeEmptyDirs(m_folder.c_str(), m_path.c_str());
}

DragFileRef& heldDragFile() {
  static DragFileRef held;
  return held;
}

DragFileRef extractForDrag(ALock& operation, DokuListViewItem* item) {
  // The old file must go before the new one is written: both may have the same path, and a later
  // release would delete the fresh file.
  heldDragFile().reset();
  if (!item) return {};
  QByteArray bytes;
  if (!item->readData(operation, bytes)) return {};
  // Only the caption's last component: a caption from the key table never picks the folder.
  QString name = item->caption();
  name.replace('\\', '/');
  // "a\b.txt" becomes "b.txt"; without a slash lastIndexOf gives -1, so mid(0) keeps the whole
  // name.
  name = name.mid(name.lastIndexOf('/') + 1);
  if (name.isEmpty() || name == "." || name == "..") return {};
  const QString folder = tenmark::TenMarkFile::instance().tempFolder();
  const QByteArray folderBytes = QFile::encodeName(folder);
  const QByteArray path = QFile::encodeName(folder + name);
  if (!pelmo::FileUtil::writeFile(
          pelmo::ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size())),
          path.constData()))
    return {};
  heldDragFile() = std::make_shared<DragFile>(pelmo::ByteString(folderBytes.constData()),
                                              pelmo::ByteString(path.constData()));
  return heldDragFile();
}

void DokuListView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressed) return;
  if ((event->position().toPoint() - m_pressPosition).manhattanLength() <=
      QApplication::startDragDistance())
    return;
  m_pressed = false;
  // Looks up the item under the press, as the pointer may already be over another row.
  DokuListViewItem* item = itemAtContents(m_pressPosition);
  if (!item) return;
  startDragOut(item);
}

void DokuListView::startDragOut(DokuListViewItem* item) {
  DragFileRef file;
  bool mayMove = false;
  {
    // The block ends this operation before exec runs its nested event loop.
    GuardedOperation operation(MainWindow::of(this), "contentsMouseMoveEvent");
    if (!operation.running()) return;
    file = extractForDrag(operation.lock(), item);
    if (!file) return;
    mayMove = !entry_kind::isSignature(*item->entry()) && item->mayDelete(operation.lock());
  }
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QFile::decodeName(file->path().c_str()))});
  auto* drag = new QDrag(viewport());
  drag->setMimeData(data);
  if (!mayMove) {
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    return;
  }
  // Cleared so that a value left by an earlier drag cannot count as a move.
  m_movedHere = false;
  const QPointer<QObject> self(this);
  const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  if (!self) return;
  // A drop inside this view can count as a move even when exec reports a copy.
  const bool ownDrop = drag->target() == viewport() && m_movedHere;
  if (action != Qt::MoveAction && !ownDrop) return;
  GuardedOperation operation(MainWindow::of(this), "contentsMouseMoveEvent");
  if (!operation.running()) return;
  // The drop may have rebuilt the tree: the item is removed only while it still lives.
  for (DokuListViewItem* live : DokuListViewItem::registeredItems())
    if (live == item) {
      item->removeWithFiles(operation.lock());
      showCurrentLater();
      break;
    }
}
