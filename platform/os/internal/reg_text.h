// The .reg text format: parsing REGEDIT4 and version 5.00 files, writing version 5.00 lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/types.h"

namespace platform::internal {

inline constexpr std::string_view kRegHeaderV5 = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kMachineRootName = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view kUserRootName = "HKEY_CURRENT_USER";
inline constexpr std::string_view kClassesRootName = "HKEY_CLASSES_ROOT";

struct RegTextValue {
  std::string name;     // "" is the default value (@)
  bool remove = false;  // "name"=-
  DWORD type = 0;
  std::string data;  // stored form: text types as UTF-8
};

struct RegTextSection {
  std::string root;               // one of the k...RootName spellings
  std::vector<std::string> path;  // key names below the root, never empty ones
  bool remove = false;            // [-KEY]
  std::vector<RegTextValue> values;
};

struct RegTextParse {
  std::vector<RegTextSection> sections;  // what parsed before any error
  std::size_t errorLine = 0;             // 1-based; 0 when the whole text parsed
  std::string error;
  bool Ok() const { return errorLine == 0; }
};

// Parses a .reg file image: UTF-8 (with or without byte-order mark) or UTF-16LE with its mark.
// An empty text is an empty, valid file. Stops at the first malformed line.
RegTextParse ParseRegText(std::string_view bytes);

// Brings value data into the stored form: REG_SZ and REG_EXPAND_SZ end at their first NUL and
// get exactly one. false when text data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) is not UTF-8.
bool NormaliseValueData(DWORD type, std::string& data);

// Appends "[path]" and one value line (wrapped hex lines included), each ending in '\n'.
void AppendRegKeyLine(std::string& out, std::string_view fullPath);
void AppendRegValueLine(std::string& out, std::string_view name, DWORD type, std::string_view data);

}  // namespace platform::internal
