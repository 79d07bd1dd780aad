// Test child: replaces the big entry of a package and saves it in place, again and again, until
// it is killed. Arguments: package working-folder ready-file. Each round's entry is one byte
// value repeated, so a reader can tell a whole package from a mix.
#include <cstdio>
#include <string>

#include "tender/signer/model/package/zip_file_ex.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  ALock operation{"save"};
  tenmark::ZipFileEx zip;
  zip.setTempPath(QString::fromLocal8Bit(argv[2]));
  if (!zip.open(&operation, argv[1])) return 3;
  DateTime time{};
  time.year = 2026;
  time.month = 1;
  time.day = 1;
  for (unsigned round = 0;; ++round) {
    const std::string bytes(400000 + round % 7, static_cast<char>('B' + round % 24));
    zip.addFile(&operation, "big.bin",
                PelmoBuffer_C{reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size())},
                time);
    zip.flush(&operation);
    if (round == 0) {
      if (std::FILE* f = std::fopen(argv[3], "w")) std::fclose(f);
    }
    if (!zip.strip(&operation)) return 4;
  }
}
