// The pad's script file and its reader line.
#include "testing/ifd_pinpad/pinpad_reader.h"

#include <filesystem>
#include <fstream>

namespace qem::testing {

PinpadScript::PinpadScript(std::string path) : m_path(std::move(path)) {
  std::filesystem::remove(m_path + ".log");
  Write();
}

void PinpadScript::Set(const std::string& key, const std::string& value) {
  m_values[key] = value;
  Write();
}

void PinpadScript::Write() {
  // Written beside and renamed, so the driver never reads half a file.
  const std::string temporary = m_path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& [key, value] : m_values) out << key << ' ' << value << '\n';
  }
  std::filesystem::rename(temporary, m_path);
}

std::vector<std::string> PinpadScript::TakeLog() {
  std::vector<std::string> lines;
  std::ifstream in(m_path + ".log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  std::filesystem::remove(m_path + ".log");
  return lines;
}

PcscReaderLine PinpadLine(const std::string& name, int port, const PinpadScript& script) {
  return {name, std::to_string(port) + ":" + script.Path(), QEM_IFD_PINPAD_PATH, 1};
}

std::string PinpadReaderName(const std::string& name) { return name + " 00 00"; }

}  // namespace qem::testing
