// CFileVersion: the version record of one file, read at construction (the platform's version
// calls over the record our build puts into every binary).
#pragma once

#include <string>
#include <vector>

namespace diagkit {

class CFileVersion {
 public:
  explicit CFileVersion(const std::string& path);
  bool isLoaded() const { return !m_block.empty(); }
  // The value of a key ("FileVersion", "CompanyName", ...) in the first translation's block;
  // "" without a record or without the key, "no Translation Table available!!" when the
  // record has no translation table.
  std::string value(const std::string& key) const;

 private:
  std::vector<unsigned char> m_block;
};

}  // namespace diagkit
