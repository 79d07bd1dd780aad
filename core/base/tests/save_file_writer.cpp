// A child for the kill tests: saves whole files with SaveFile until it is killed.
//   save_file_writer <path> <ready file>
// creates the ready file, then replaces path with SaveFileContent(round), round after round.
#include "core/base/byte_string.h"
#include "core/base/tests/save_file_content.h"
#include "platform/os/file.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const CqemString none;
  if (none.SaveFile(argv[2], CREATE_NEW) != QEM_S_OK) return 3;
  for (unsigned round = 1;; ++round) {
    const std::string text = qem::testing::SaveFileContent(round);
    CqemString content;
    if (content.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) return 4;
    if (content.SaveFile(argv[1], CREATE_ALWAYS) != QEM_S_OK) return 5;
  }
}
