// "map.zip" of a revocation-list directory on the ZIP library: one entry per list file, named
// as the file, holding its list's issuer (Name DER), dated with the file's modification time.
#include <cerrno>

#include "platform/os/descriptor_io.h"
#include "tender/libs/cs/crl_check.h"
#include "tender/libs/util/date_time.h"
#include "tender/libs/zip/zip_archive_ref.h"

namespace pelmo {
namespace {

bool loadMap(const std::string& directory, std::vector<CrlMapEntry>& entries) {
  entries.clear();
  RefPtr<ZipArchiveRef> map(PELMO_NEW ZipArchiveRef);
  if (!map->open(directory + "map.zip", ZipArchiveRef::kRead)) return false;
  std::string data;
  for (unsigned i = 0, n = map->count(); i < n; ++i) {
    ZipEntryInfo info{};
    const char* name = map->nameAt(i, &info);
    if (!name || !map->read(i, data)) continue;
    entries.push_back({name, data, DateTimeOps::toTime(info.time)});
  }
  map->close();
  return true;
}

void saveMap(const std::string& directory, const std::vector<CrlMapEntry>& entries) {
  // Processes that build their caches at once write one after the other; the ZIP library
  // replaces the file whole (work file, then rename).
  const int lock = platform::LockFile(directory + "map.zip.lock");
  if (lock < 0) return;
  {
    RefPtr<ZipArchiveRef> map(PELMO_NEW ZipArchiveRef);
    if (map->open(directory + "map.zip", ZipArchiveRef::kCreate)) {
      for (const CrlMapEntry& e : entries) {
        DateTime when{};
        DateTimeOps::setFromTime(when, e.modified);
        map->add(e.file, e.issuer, when);
      }
      map->close();
    }
  }
  platform::CloseDescriptor(lock);
}

}  // namespace

void installCrlNameMap() { setCrlNameMap(&loadMap, &saveMap); }

}  // namespace pelmo
