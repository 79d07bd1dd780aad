// The address book's content: the start of a search and the found certificates.
#include "kernel/dialogs/address_book.h"

#include <algorithm>
#include <memory>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/language_dlls.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_texts.h"
#include "platform/certstore/cert_store.h"

namespace {

// Runs the directory search and keeps the found certificates with their check marks and selection.
// m_results owns the certificates, m_checked runs parallel to it row by row, and m_pSelected
// points into it without owning, so whatever removes a certificate must bring the other two in
// line. After Start, ShowResults has to size the marks before SetChecked can take effect.
constexpr UINT kBothEmptyText = 4148;
constexpr UINT kNoDirectoryText = 10450;  // %1 the file that names the directories

}  // namespace

bool CqemAddressBook::Start(const std::string& commonName, const std::string& mail,
                            const CqemLdapDirectory* directory) {
  if (commonName.empty() && mail.empty()) {
    CqemKernelMessageBox(kBothEmptyText, CqemString(), 0);
    return false;
  }
  if (!directory) {
    // Nothing to search in: said, with where a directory service is set up, instead of an
    // empty result that reads as "nobody found".
    CqemString text;
    if (!CqemSucceeded(CqemKernelLanguageDlls().FindText(kNoDirectoryText, text))) text.Free();
    std::string said(text.GetText(), text.GetLength());
    // Only the first %1 is replaced; a text without one is shown as it is.
    if (const auto at = said.find("%1"); at != std::string::npos)
      said.replace(at, 2, CqemLdapDirectoryList::IniFile());
    static_cast<void>(CqemKernelMessageBox(said.c_str(), 0, nullptr));
    return false;
  }
  // Reached only after both refusals, so a refused start leaves the earlier results standing.
  m_results.DeleteAll();
  m_checked.clear();
  m_pSelected = nullptr;
  if (directory) {
    CqemCertList found;
    const std::string filter = CqemLdapCertificateFilter(commonName, mail);
    if (CqemSucceeded(directory->SearchCertificates(filter.c_str(), kKeyUsage, found)))
      while (found.GetCount() != 0) {
        std::unique_ptr<CqemCertificate> certificate;
        found.RemoveAt(0, &certificate);
        static_cast<void>(m_results.Add(std::move(certificate)));
      }
  }
  return true;
}

void CqemAddressBook::ShowResults() {
  m_checked.assign(m_results.GetCount(), false);
  m_pSelected = nullptr;
}

void CqemAddressBook::SetChecked(std::size_t row, bool checked) {
  // A row without a mark is ignored, which is the case for each row between Start and ShowResults.
  if (row < m_checked.size()) m_checked[row] = checked;
}

bool CqemAddressBook::AnyChecked() const noexcept {
  return std::find(m_checked.begin(), m_checked.end(), true) != m_checked.end();
}

void CqemAddressBook::Select(const std::set<std::size_t>& rows) {
  m_pSelected = rows.size() == 1 ? m_results.GetAt(static_cast<DWORD>(*rows.begin())) : nullptr;
}

void CqemAddressBook::TakeChecked(CqemCertList& handOver) {
  // Runs from the last row so that a removal does not shift rows still to come. With rows 1 and 3
  // checked, 3 goes first, 1 keeps its number, and handOver receives them in that order.
  for (std::size_t row = m_checked.size(); row-- > 0;) {
    if (!m_checked[row]) continue;
    std::unique_ptr<CqemCertificate> certificate;
    m_results.RemoveAt(static_cast<LONG>(row), &certificate);
    m_checked.erase(m_checked.begin() + static_cast<std::ptrdiff_t>(row));
    if (certificate) static_cast<void>(handOver.Add(std::move(certificate)));
  }
  m_pSelected = nullptr;
}

void CqemAddressBook::DeleteChecked() {
  for (std::size_t row = m_checked.size(); row-- > 0;) {
    if (!m_checked[row]) continue;
    m_results.RemoveAt(static_cast<LONG>(row));
    m_checked.erase(m_checked.begin() + static_cast<std::ptrdiff_t>(row));
  }
  m_pSelected = nullptr;
}

bool CqemAddressBook::Install() const {
  if (!m_pSelected || m_pSelected->m_der.IsEmpty()) return false;
  HCERTSTORE store = CertOpenSystemStoreA(0, "Addressbook");
  if (!store) return false;
  // The store makes its own copy from the encoded bytes, so the certificate stays with m_results.
  const BOOL added = CertAddEncodedCertificateToStore(
      store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, m_pSelected->m_der.GetData(),
      m_pSelected->m_der.GetLength(), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  return added != FALSE;
}
