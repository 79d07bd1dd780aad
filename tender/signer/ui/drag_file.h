// The file a drag out of the package tree offers: the entry's bytes in the working folder, held
// until the next drag or the end of the process.
#pragma once

#include <memory>

#include "tender/libs/util/byte_string.h"
#include "tender/signer/model/operation_record.h"

class DokuListViewItem;

class DragFile {
 public:
  DragFile(pelmo::ByteString folder, pelmo::ByteString path)
      : m_folder(std::move(folder)), m_path(std::move(path)) {}
  // Deletes the file and the folders below the working folder that it leaves empty.
  ~DragFile();
  DragFile(const DragFile&) = delete;
  DragFile& operator=(const DragFile&) = delete;

  const pelmo::ByteString& folder() const { return m_folder; }
  const pelmo::ByteString& path() const { return m_path; }

 private:
  pelmo::ByteString m_folder;
  pelmo::ByteString m_path;
};

using DragFileRef = std::shared_ptr<DragFile>;

// Releases the held file, then writes the item's bytes to the working folder under the caption's
// base name and holds the new file; empty when the entry cannot be read or the file not written.
DragFileRef extractForDrag(ALock& operation, DokuListViewItem* item);
// The held file (empty before the first drag).
DragFileRef& heldDragFile();
