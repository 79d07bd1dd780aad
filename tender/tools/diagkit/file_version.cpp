/*
 * Reads the whole version record into memory once, and value() then looks keys up in that block.
 * An empty block stands for "no record", which is why a failed read clears it.
 */
#include "tender/tools/diagkit/file_version.h"

#include <cstdio>

#include "platform/os/version_record.h"

namespace diagkit {

CFileVersion::CFileVersion(const std::string& path) {
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  if (size == 0) return;
  m_block.resize(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, m_block.data())) m_block.clear();
}

std::string CFileVersion::value(const std::string& key) const {
  if (m_block.empty()) return {};
  void* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(m_block.data(), "\\VarFileInfo\\Translation", &translation, &length) ||
      length < 2 * sizeof(WORD))
    return "no Translation Table available!!";
  const WORD* pair = static_cast<const WORD*>(translation);
  char block[64];
  // Language and code page, four hex digits each: 0x0407 and 0x04B0 name the block 040704b0.
  std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", pair[0], pair[1]);
  void* text = nullptr;
  // The text found lies inside m_block; the return copies it into a string of its own.
  if (!VerQueryValueA(m_block.data(), (block + key).c_str(), &text, &length) || length == 0) return {};
  return static_cast<const char*>(text);
}

}  // namespace diagkit
