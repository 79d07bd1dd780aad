// The pad's script file and its reader line.
#include "testing/ifd_pinpad/pinpad_reader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/os/registry.h"
#include "testing/command.h"

namespace qem::testing {

// A log left at the same path is removed first, so TakeLog returns only calls made since
// construction; removing a missing file is no error.
PinpadScript::PinpadScript(std::string path) : m_path(std::move(path)) {
  std::filesystem::remove(m_path + ".log");
  Write();
}

// The whole map is rewritten, so keys set earlier stay and a repeated key takes the new value. The
// driver picks it up at its next call that reads the script.
void PinpadScript::Set(const std::string& key, const std::string& value) {
  m_values[key] = value;
  Write();
}

void PinpadScript::Write() {
  // Written beside and renamed, so the driver never reads half a file.
  const std::string temporary = m_path + ".new";
  {
    // The inner block closes the stream, flushing the text to disk before the rename puts it in
    // place.
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& [key, value] : m_values) out << key << ' ' << value << '\n';
  }
  std::filesystem::rename(temporary, m_path);
}

// The driver reopens its log in append mode for every control call, so removing it here just
// starts a new one. With no log the result is empty.
std::vector<std::string> PinpadScript::TakeLog() {
  std::vector<std::string> lines;
  std::ifstream in(m_path + ".log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  std::filesystem::remove(m_path + ".log");
  return lines;
}

// The driver splits the device name at its first colon, so the path may hold colons itself: port
// 4000 and /tmp/pad give "4000:/tmp/pad".
PcscReaderLine PinpadLine(const std::string& name, int port, const PinpadScript& script) {
  return {name, std::to_string(port) + ":" + script.Path(), QEM_IFD_PINPAD_PATH, 1};
}

// pcscd appends the reader index and slot number in hex; this suffix fits only the first reader's
// first slot.
std::string PinpadReaderName(const std::string& name) { return name + " 00 00"; }

bool GivePinpadModuleLanguage() {
  const char* stage = std::getenv("QEM_STAGE_DIR");
  if (!stage || RunCommand({std::string(stage) + "/qemCFGo", "-RegServer"}).exitCode != 0)
    return false;
  platform::RegistryReset();
  const std::string options = "SOFTWARE\\Quillbox\\Options";
  // Creates the key with any missing parents, or opens it, and closes it whether or not the value
  // was written.
  auto set = [](const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
      return false;
    const bool done =
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return done;
  };
  const DWORD zero = 0, text = 8;  // VT_BSTR: the option's value is a text
  // The chain stops at the first failed write and returns false. Size 4 is "deu" with its
  // terminating NUL, which REG_SZ data counts.
  return set(options, "User", REG_DWORD, &zero, sizeof zero) &&
         set(options + "\\0x00000002", "Type", REG_DWORD, &text, sizeof text) &&
         set(options + "\\0x00000002", "Value", REG_SZ, "deu", 4);
}

}  // namespace qem::testing
