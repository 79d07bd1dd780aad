// A child for the kill tests: saves whole files with SaveFile until it is killed.
//   save_file_writer <path> <ready file>
// creates the ready file, then replaces path with SaveFileContent(round), round after round.
#include "core/base/byte_string.h"
#include "core/base/tests/save_file_content.h"
#include "platform/os/file.h"

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  // The first content is made before the ready file appears, so that the parent's short kill
  // delays land in the first save rather than in making its content (tens of milliseconds on a
  // loaded machine). The ready file is a plain file: made by SaveFile, its flushes of file and
  // folder (milliseconds on a slow disk) came after it appeared and took all the kills.
  std::string text = qem::testing::SaveFileContent(1);
  if (!std::ofstream(argv[2], std::ios::binary)) return 3;
  for (unsigned round = 1;; ++round) {
    CqemString content;
    if (content.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) return 4;
    if (content.SaveFile(argv[1], CREATE_ALWAYS) != QEM_S_OK) return 5;
    text = qem::testing::SaveFileContent(round + 1);
  }
}
