// Fuzz target: the profile (.ini) reader over a file: every section, key and value read back,
// with full and tiny buffers, then one write into the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/profile.h"
#include "testing/fuzz/fuzz_env.h"

namespace {

// The NUL-separated names of a list answer.
std::vector<std::string> Names(const std::vector<char>& buffer, DWORD length) {
  std::vector<std::string> names;
  // The list ends at length or at an empty name, whichever comes first. For "ab", NUL, "c", NUL
  // with length 5, the names start at 0 and 3, and i then reaches 5 and stops.
  for (DWORD i = 0; i < length && buffer[i];) {
    std::string name(&buffer[i]);
    i += static_cast<DWORD>(name.size()) + 1;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qem::fuzz::WriteScratchFile("input.ini", data, size);
  const char* file = path.c_str();
  // The 64 extra bytes leave room for terminators and the "default" answer even when the input is
  // empty.
  std::vector<char> buffer(size + 64);
  const DWORD room = static_cast<DWORD>(buffer.size());
  // Under the Win32 contract a list closes with two NULs and a value with one, so three bytes hold
  // one character of a list or two of a value and force truncation.
  char tiny[3];

  // Names copies the strings out, which matters because the calls below overwrite the same buffer.
  const auto sections = Names(buffer, GetPrivateProfileSectionNamesA(buffer.data(), room, file));
  GetPrivateProfileSectionNamesA(tiny, sizeof tiny, file);
  for (size_t s = 0; s < sections.size() && s < 64; ++s) {
    const char* section = sections[s].c_str();
    GetPrivateProfileSectionA(section, buffer.data(), room, file);
    GetPrivateProfileSectionA(section, tiny, sizeof tiny, file);
    // A null key asks for the section's key names in place of a value.
    const auto keys =
        Names(buffer, GetPrivateProfileStringA(section, nullptr, "", buffer.data(), room, file));
    for (size_t k = 0; k < keys.size() && k < 64; ++k) {
      GetPrivateProfileStringA(section, keys[k].c_str(), "default", buffer.data(), room, file);
      GetPrivateProfileStringA(section, keys[k].c_str(), "default", tiny, sizeof tiny, file);
      GetPrivateProfileIntA(section, keys[k].c_str(), -1, file);
    }
  }
  // Input without sections still gets its write, under the name "Fuzz".
  const char* first = sections.empty() ? "Fuzz" : sections[0].c_str();
  WritePrivateProfileStringA(first, "written", "value", file);
  GetPrivateProfileStringA(first, "written", "", buffer.data(), room, file);
  return 0;
}
