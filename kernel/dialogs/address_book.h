// CqemAddressBook: the address book wizard's content apart from its widgets: the directories,
// the search a start runs, and the found certificates with their checks and selection.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "core/cert/cert_list.h"
#include "kernel/jobs/ldap_directory.h"
#include "platform/os/types.h"

class CqemCertificate;

class CqemAddressBook final {
 public:
  // The key usage asked of found certificates: key encipherment.
  static constexpr WORD kKeyUsage = 0x20;

  CqemAddressBook() = default;
  CqemAddressBook(const CqemAddressBook&) = delete;
  CqemAddressBook& operator=(const CqemAddressBook&) = delete;

  CqemLdapDirectoryList m_directories;
  CqemCertList m_results;  // owns the found certificates; row n shows the n-th

  // The search page's start: both texts empty gives text 4148 and false (the page stays).
  // Without a directory (none is set up) text 10450 names the file that sets one up, and false.
  // Otherwise the results are emptied and filled by the directory's search for the filter of the
  // texts (key encipherment); true: the result page follows, also when nothing was found.
  bool Start(const std::string& commonName, const std::string& mail,
             const CqemLdapDirectory* directory);

  // The result rows as shown again: nothing checked or selected.
  void ShowResults();
  void SetChecked(std::size_t row, bool checked);
  bool AnyChecked() const noexcept;
  // A click: the certificate of the only selected row, else none.
  void Select(const std::set<std::size_t>& rows);
  CqemCertificate* Selected() const noexcept { return m_pSelected; }

  // Take-over: the checked rows, from the last, out of the results (not freed), in the list
  // returned; the selection is dropped.
  void TakeChecked(CqemCertList& handOver);
  // Delete: the checked rows' certificates freed.
  void DeleteChecked();
  // Install: the selected certificate into the current user's "Addressbook" store, replacing
  // a copy held there; false when none is selected or the store refuses.
  bool Install() const;

 private:
  std::vector<bool> m_checked;
  CqemCertificate* m_pSelected = nullptr;
};
