// Fuzz target: pelmozip2's directory reader and data paths on an archive in memory: every entry
// listed and extracted (with and without a password), then one removed and one renamed in place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tender/libs/zip/zip_archive.h"
#include "testing/fuzz/fuzz_env.h"

namespace {

// A growable file in memory behind the C file table.
struct MemoryFile {
  std::string bytes;
  // May lie beyond the end of bytes, since seeking sets no upper limit: a read there returns 0,
  // and a write fills the gap with zeros.
  long position = 0;
  // The value passed when opening, set back to 0 on closing.
  int mode = 0;
};
MemoryFile* mf(void* c) { return static_cast<MemoryFile*>(c); }
// The entries are matched by position, so their order must follow the members of
// PelmoFileFunctions. Lambdas without captures convert to plain function pointers, which is why
// the state travels in the context argument.
const PelmoFileFunctions kMemoryFile = {
    [](void* c, const char*, int mode) { mf(c)->mode = mode; mf(c)->position = 0; return 0; },
    [](void* c) { mf(c)->mode = 0; },
    [](void*) {},
    [](void* c) { return mf(c)->mode; },
    [](void* c) { return mf(c)->position; },
    [](void* c, long offset, int origin) {
      // Origin 0 counts from the start, 1 from the current position, anything else from the end.
      // With 100 bytes, offset -22 and origin 2 give position 78. A result below zero returns 0
      // and leaves the position alone.
      const long base = origin == 0 ? 0 : origin == 1 ? mf(c)->position : static_cast<long>(mf(c)->bytes.size());
      if (base + offset < 0) return 0;
      mf(c)->position = base + offset;
      return 1;
    },
    [](void* c) { return static_cast<long>(mf(c)->bytes.size()); },
    [](void* c, long length) {
      // 64L << 20 is 64 MiB, a ceiling that keeps a length taken from the archive from exhausting
      // memory.
      if (length < 0 || length > (64L << 20)) return -1;
      mf(c)->bytes.resize(static_cast<std::size_t>(length));
      return 0;
    },
    [](void*) -> const char* { return "memory"; },
    [](void* c, void* buffer, unsigned length) {
      MemoryFile* f = mf(c);
      // Needed before the subtraction below, which is unsigned and would wrap for a position past
      // the end.
      if (f->position >= static_cast<long>(f->bytes.size())) return 0u;
      const std::size_t n = std::min<std::size_t>(length, f->bytes.size() - static_cast<std::size_t>(f->position));
      std::memcpy(buffer, f->bytes.data() + f->position, n);
      f->position += static_cast<long>(n);
      return static_cast<unsigned>(n);
    },
    [](void* c, const void* data, unsigned length) {
      MemoryFile* f = mf(c);
      // A write that would end above 64 MiB is dropped whole, and the position does not move.
      if (f->position + static_cast<long>(length) > (64L << 20)) return;
      // Grows the file just when the write passes its end: 4 bytes at position 8 of a 10-byte file
      // make it 12 long.
      if (f->bytes.size() < static_cast<std::size_t>(f->position) + length) f->bytes.resize(f->position + length);
      std::memcpy(f->bytes.data() + f->position, data, length);
      f->position += length;
    },
    nullptr,
    nullptr,
};

void discard(void*, const char*, int) {}
const void* const kDiscard[4] = {reinterpret_cast<const void*>(&discard), nullptr, nullptr, nullptr};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using pelmo::zip::Progress;
  MemoryFile file;
  // A copy, because renaming and removing change the archive in place and the fuzzer's data is
  // const.
  file.bytes.assign(reinterpret_cast<const char*>(data), size);
  pelmo::zip::ZipImplementation zip;
  if (zip.openStream(&file, &kMemoryFile, 1) != 0) return 0;
  const PelmoOutput_C sink{nullptr, kDiscard};
  const int count = zip.entryCount();
  for (int i = 0; i < count && i < 64; ++i) {
    ZipEntryInfo info;
    if (const char* name = zip.entryInfo(i, &info)) zip.findEntry(name);
    zip.comment(static_cast<unsigned>(i));
    zip.extract(sink, i, Progress{}, nullptr);
    zip.extract(sink, i, Progress{}, "secret");
  }
  // Index 0 exists just when the archive has an entry; these edits come last so that the loop
  // above sees the archive as it was read.
  if (count > 0) {
    zip.renameEntry(0, "a longer name than before.txt", Progress{});
    const int first = 0;
    zip.removeEntries(&first, 1, Progress{});
  }
  zip.close();
  return 0;
}
