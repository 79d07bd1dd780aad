// CqemTsaEntry: one authority the chooser offers, from its section of qem4TSP0.ini.
#pragma once

#include <string>

struct CqemTsaEntry {
  std::string name;         // the section's name
  std::string url;          // key URL, passed on as item 0x80000080
  std::string displayName;  // key Displayname; empty: the name is shown
  std::string module;       // key Module, a file in the module folder

  // What the combo box shows.
  const std::string& Shown() const { return displayName.empty() ? name : displayName; }
};
