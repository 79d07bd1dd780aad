// CqemCardRegistrar: what a registration worker reads of the offered card and registers on it
// through the kernel's card interface; CqemCardEntryJob: one token, PIN or query job of it.
//
// Edges: every call goes through the card interface's binder and counts only when the call's
// result is >= 0 and its lResult > 0 (for reads) or the result is >= 0 (for writes). A null or
// unloaded binder makes every call fail (reads false, writes 0xE100FFF0). Texts cross as BSTR
// and come back as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/config/module.h"
#include "core/config/module_job_run.h"
#include "platform/os/types.h"

class CqemCardRegistrar {
 public:
  CqemCardRegistrar(CqemModule* cardInterface, DWORD card) noexcept
      : m_pCards(cardInterface), m_dwCard(card) {}

  DWORD Card() const noexcept { return m_dwCard; }
  CqemModule* Interface() const noexcept { return m_pCards; }

  // Card data (host call: the id in hJob, the card handle in vDataId).
  bool GetText(DWORD id, std::string& out) const;
  bool GetNumber(DWORD id, LONG& out) const;
  DWORD SetText(DWORD id, std::string_view text) const;
  // The file name that the card's card-OS module answers for itself; empty when none.
  std::string CardOsModuleName() const;

 private:
  bool Get(DWORD id, VARIANT& out) const;

  CqemModule* m_pCards;
  DWORD m_dwCard;
};

// A job of the card interface, opened on construction and closed by the destructor. A token
// or PIN job is attached to the registrar's card at once; a query or certificate-token job is
// opened on the card. A certificate-token job (kQemCardJobCertificateToken) is the older modules'
// access to the card's token entries: SetForResult(kQemKeyCertFileItem, path) looks the
// entry of that path up (read from the card or the cache file when the card has none yet) and
// answers the lookup's result; Set then changes the found entry's values in place, and
// GetText(QEMJOB_NP_TOKEN_CERTIFICATE) gives its certificate as Base64.
class CqemCardEntryJob {
 public:
  CqemCardEntryJob(const CqemCardRegistrar& registrar, DWORD type);
  ~CqemCardEntryJob();
  CqemCardEntryJob(const CqemCardEntryJob&) = delete;
  CqemCardEntryJob& operator=(const CqemCardEntryJob&) = delete;

  // Whether the job was opened (SetJob's result >= 0 and lResult > 0).
  bool IsOpen() const noexcept { return m_bOpen; }
  // The call's own status: an error code when the item was not taken.
  DWORD Set(DWORD id, std::string_view text) const;
  DWORD Set(DWORD id, LONG number) const;
  // Set that answers the kernel's lResult (the call's own result when that failed).
  DWORD SetForResult(DWORD id, std::string_view text) const;
  // Query selections (an index, or a hex identifier): true when the object exists (the call's
  // result >= 0 and its lResult > 0).
  bool Select(DWORD id, LONG index) const;
  bool Select(DWORD id, std::string_view hexId) const;
  // Query values of the current selection; false when not answered.
  bool GetText(DWORD id, std::string& out) const;
  bool GetNumber(DWORD id, LONG& out) const;
  // DoJob: the kernel's lResult (token: stored and listed; PIN: listed).
  LONG Commit() const;

 private:
  CqemModule* m_pCards;
  // The job (mutable: its steps change the module's job, not what this object holds).
  mutable std::optional<CqemModuleJobRun> m_run;
  bool m_bOpen = false;
  bool Open() const { return m_bOpen && Usable(); }
  bool Usable() const { return m_pCards && m_pCards->m_bLoaded; }
};

// The select of the ESIGN application, where the cards that carry one keep the qualified
// signature's key and PIN.
inline constexpr const char* kQemSelectEsign = "00A4040C0AA000000167455349474E";

// Registers the qualified signature's PIN of an ESIGN application under key: format 5, PIN
// reference 81, 6 to 12 digits, both usage restrictions restrictUsage.
void CqemRegisterEsignPin(const CqemCardRegistrar& registrar, std::string_view key,
                          LONG restrictUsage);
