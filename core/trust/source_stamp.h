// CqemSourceStamp: what a certificate pool was loaded from, as the file system shows it.
//
// The stamp lists every entry of the given folders (the folder itself and, to the depth asked,
// its sub-folders) and the given files with device, inode, size, modification and change time.
// Two stamps are equal only when no file was added, removed, replaced, rewritten or had its
// attributes changed in between, so a pool kept while its stamp holds sees every change of its
// sources at the next request. A folder too large to list in full gives a stamp that never
// equals another (the pool is then loaded every time, as without a stamp).
#pragma once

#include <string>

class CqemSourceStamp final {
 public:
  static constexpr std::size_t kMaxEntries = 4096;

  // The folder's entries down to depth levels of sub-folders (0: its own entries only). A
  // missing folder is noted as missing, so its appearance counts as a change.
  void AddFolder(const std::string& folder, int depth);
  // One file (or its absence).
  void AddFile(const std::string& path);

  // Equal stamps: nothing listed changed. A stamp that overflowed equals none.
  bool Matches(const CqemSourceStamp& other) const noexcept {
    return m_complete && other.m_complete && m_text == other.m_text;
  }

 private:
  void AddEntry(const std::string& folder, const std::string& name, int depth);

  std::string m_text;
  std::size_t m_entries = 0;
  bool m_complete = true;
};
