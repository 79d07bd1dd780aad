// Fuzz target: the core's ZIP reader over an archive file, every entry listed and extracted.
#include <cstddef>
#include <cstdint>

#include "core/zip/zip_reader.h"
#include "testing/fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qem::fuzz::WriteScratchFile("input.zip", data, size);
  CqemZipReader reader;
  if (reader.Open(path.c_str()) == 0 || !reader.IsOpen()) return 0;
  DWORD position = 0;
  CqemZipEntry entry;
  // An archive names at most 65535 entries; the bound only stops a loop the reader failed to end.
  for (unsigned count = 0; count < 70000 && reader.NextEntry(position, entry); ++count) {
    CqemZipLocalHeader local;
    reader.ReadLocalHeader(entry.localHeaderOffset, local);
    CqemString out;
    reader.ExtractEntry(out, entry);
  }
  return 0;
}
