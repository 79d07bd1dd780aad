// PrivateInstallation: the stage laid out again in a folder of the test's own, so a run can
// change the installation's files (qem0pfx.ini) and start its programs (the starter) without
// touching the stage that other tests share.
//
// Programs and libraries are hard links (a program finds its folder through /proc/self/exe and
// the library loader resolves a library's path, both of which would follow a symbolic link back
// to the stage), copies where the folders lie on different file systems; settings files, data
// folders and the registry are copies (all small), so nothing written through the installation
// reaches the stage; the registry's paths of the stage (its servers, its CRL and certificate
// folders) name the installation instead.
#pragma once

#include <string>

namespace qem::testing {

class PrivateInstallation {
 public:
  PrivateInstallation(const std::string& stage, const std::string& folder);
  ~PrivateInstallation();
  PrivateInstallation(const PrivateInstallation&) = delete;
  PrivateInstallation& operator=(const PrivateInstallation&) = delete;

  // The folder, without a trailing separator.
  const std::string& Folder() const { return m_folder; }
  // Ends every process whose program lies in the folder (also done by the destructor).
  void EndProcesses() const;

 private:
  std::string m_folder;
};

}  // namespace qem::testing
