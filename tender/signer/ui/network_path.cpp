// Network drives by the file system's type word.
#include "tender/signer/ui/network_path.h"

#include <QFile>
#include <QFileInfo>

#include "platform/os/file_system.h"

namespace {

// The kernel's magic numbers (linux/magic.h and the CIFS and FUSE sources).
constexpr unsigned long kNfsMagic = 0x6969;
constexpr unsigned long kSmbMagic = 0x517B;
constexpr unsigned long kCifsMagic = 0xFF534D42;
constexpr unsigned long kSmb2Magic = 0xFE534D42;
constexpr unsigned long kFuseMagic = 0x65735546;

}  // namespace

bool isNetworkFileSystemType(long type) {
  const unsigned long magic = static_cast<unsigned long>(type) & 0xFFFFFFFFUL;
  return magic == kNfsMagic || magic == kSmbMagic || magic == kCifsMagic || magic == kSmb2Magic ||
         magic == kFuseMagic;
}

bool isNetworkPath(const QString& path) {
  QFileInfo info(path);
  QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  // A file not written yet: its nearest existing folder decides.
  while (!folder.isEmpty() && !QFileInfo(folder).exists()) {
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent == folder) break;
    folder = parent;
  }
  const std::optional<long> type = platform::FileSystemTypeOf(QFile::encodeName(folder).toStdString());
  return type && isNetworkFileSystemType(*type);
}
