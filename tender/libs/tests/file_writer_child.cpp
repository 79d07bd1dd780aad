// Test child: replaces a file again and again, by writeFile or by moveFile, until it is killed.
// Arguments: write|move target ready-file. Each round's content is one byte value repeated, so
// a reader can tell a whole file from a mix.
#include <cstdio>
#include <cstring>
#include <string>

#include "tender/libs/util/file_util.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const bool move = std::strcmp(argv[1], "move") == 0;
  const std::string target = argv[2];
  const std::string source = target + ".source";
  bool ready = false;
  for (unsigned round = 0;; ++round) {
    const pelmo::ByteString bytes(
        std::string(256 * 1024 + round % 7, static_cast<char>('A' + round % 26)));
    const bool ok = move ? pelmo::FileUtil::writeFile(bytes, source.c_str()) &&
                               pelmo::FileUtil::moveFile(source.c_str(), target.c_str())
                         : pelmo::FileUtil::writeFile(bytes, target.c_str());
    if (!ok) return 3;
    if (!ready) {
      if (std::FILE* f = std::fopen(argv[3], "w")) std::fclose(f);
      ready = true;
    }
  }
}
