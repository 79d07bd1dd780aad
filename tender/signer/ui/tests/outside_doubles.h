// Stand-ins for the outside programs the items start, found on the search path: each records its
// working folder and arguments (one a line) in "<name>.args" of the doubles' folder.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/files.h"

namespace item_doubles {

class OutsideDoubles {
 public:
  explicit OutsideDoubles(const std::string& folder) : m_folder(folder) {
    std::filesystem::create_directories(folder);
    m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder + ":/usr/bin:/bin").c_str(), 1);
  }
  ~OutsideDoubles() { setenv("PATH", m_path.c_str(), 1); }
  OutsideDoubles(const OutsideDoubles&) = delete;
  OutsideDoubles& operator=(const OutsideDoubles&) = delete;

  // A shell script named name: it records, then runs body.
  void Add(const std::string& name, const std::string& body) const {
    const std::string file = m_folder + "/" + name;
    qem::testing::WriteWholeFile(file, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" +
                                           Args(name) + "\"\n" + body + "\n");
    chmod(file.c_str(), 0755);
  }
  std::string Args(const std::string& name) const { return m_folder + "/" + name + ".args"; }
  std::string Recorded(const std::string& name) const { return qem::testing::ReadFileOrEmpty(Args(name)); }

 private:
  std::string m_folder;
  std::string m_path;
};

}  // namespace item_doubles
