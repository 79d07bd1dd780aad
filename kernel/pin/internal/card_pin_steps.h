// The pieces the PIN, signing and deciphering routines share: result codes, language texts
// with the PIN's name, message boxes, a card-OS job on the card's module and APDUs to its
// reader. Buffers that carry a PIN are wiped by their owners (Bytes wipes itself).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_run.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/kernel_ids.h"
#include "platform/automation/ole_types.h"
#include "platform/contract/card_interface_ids.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/types.h"

class CqemCardEntry;
class CqemCardKeyEntry;
class CqemModule;
class CqemPinEntry;
class CqemTokenEntry;
class CqemWrapIqemJob;

namespace qem::cardpin {

inline constexpr LONG kBlocked = -1;

// The card-OS jobs and their data ids are the contract's (platform/contract/token_ids.h,
// card_interface_ids.h, item_ids.h); the job's own id, its caller and the session's digest job
// are the kernel's (QEMJOB_NP_JOB_ID, kernel/base/kernel_ids.h; QEMJOB_NP_CALLER_TEXT and
// QEMJOB_JOB_SIGNDIGEST_AUTH, kernel/base/data_job_ids.h).

// Usage scopes: index into the PIN entry's per-scope arrays.
enum Scope { kQualified = 0, kOther = 1, kDecryption = 2 };

// Bytes that are wiped when they go.
struct Bytes : std::vector<BYTE> {
  using std::vector<BYTE>::vector;
  ~Bytes();
  Bytes& Add(std::initializer_list<BYTE> bytes);
  Bytes& Add(const void* data, size_t length);
  Bytes& Add(const CqemString& bytes) { return Add(bytes.GetData(), bytes.GetLength()); }
};
void Wipe(std::string& text) noexcept;

bool KernelStopping() noexcept;
// Language text with "%1" replaced by p1.
std::string Text(UINT number, const std::string& p1 = {});
// The same with builtIn (the German) when no language module has the text.
std::string TextOr(UINT number, const char* builtIn, const std::string& p1 = {});
std::string DisplayName(const CqemPinEntry& pin);
// qemMessageBox; an empty caption shows none of the job's.
int Box(const std::string& text, const std::string& caption = {}, UINT style = 0) noexcept;
// The box of a card operation that failed on the way to the card: the card service lost since
// the session began (text 10500), the card's reader gone (10501, naming it), else the card's
// communication (4852).
void CardFailureBox(const CqemCardEntry* card, const std::string& caption = {}) noexcept;
// Whether a failure is the card's own answer about a PIN (wrong, blocked, not usable now, the
// retries left) and not a failure on the way to the card (the session, the module, the card).
bool IsPinAnswer(DWORD result) noexcept;
void Log(const char* prefix, DWORD result) noexcept;

std::string CaptionOf(CqemWrapIqemJob* job);
// The job's identity items as texts (empty when absent).
struct JobIdentity {
  LONG jobId = 0;
  CqemString caller, session;
};
JobIdentity IdentityOf(CqemWrapIqemJob* job);

// The PIN of a lookup kind (1004 to 1008), or null.
CqemPinEntry* FindPin(CqemCardEntry* card, LONG kind, CqemCardKeyEntry* key, CqemPinEntry* pin);
bool HasPinPad(const CqemCardEntry& card) noexcept;

// One card-OS job on the card's module: opened only when the module is loaded and SetJob gives
// a result of 1 or more; closed when the object goes. Texts go as BSTRs; secret ones are wiped
// before they are freed.
class CardOsJob {
 public:
  CardOsJob(CqemCardEntry& card, DWORD type);
  ~CardOsJob();
  CardOsJob(const CardOsJob&) = delete;
  CardOsJob& operator=(const CardOsJob&) = delete;
  bool IsOpen() const noexcept { return m_bOpen; }
  // The SetJob answer (0xE100FFF0 without a loaded module).
  DWORD SetJobResult() const noexcept { return m_dwSetJob; }
  void Number(DWORD id, LONG value) noexcept;
  void Text(DWORD id, const CqemString& text, bool secret = false) noexcept;
  void Text(DWORD id, const char* text, bool secret = false) noexcept;
  // DoJob with flags 0: its return, lResult through result.
  DWORD Run(LONG& result) noexcept;
  // GetData of a text item: true with the text.
  bool GetText(DWORD id, CqemString& out) noexcept;

 private:
  std::optional<CqemModuleJobRun> m_run;
  bool m_bOpen = false;
  DWORD m_dwSetJob = QEM_E_NOT_SUPPORTED;
};

// One APDU (or, with toReader, one reader command): the transport's status; the response
// without its status bytes and the status word through sw (0 when none came).
DWORD Send(CqemTokenEntry& entry, const Bytes& apdu, DWORD capacity, Bytes& response,
           unsigned& sw, bool toReader = false) noexcept;
inline bool Is90(unsigned sw) { return (sw >> 8) == 0x90; }
// Hex text to bytes: false for text with characters other than hex digits and blanks.
bool FromHexText(const CqemString& hex, Bytes& out);

// Ends the card session however many levels are held (power off, every PIN entry of the card
// reset): nested acquisitions of one operation must not leave the reader lock held.
void CloseSession(CqemTokenEntry& entry) noexcept;
// Gives back one level of an operation that leaves the session to a verified PIN.
void DropLevel(CqemTokenEntry& entry) noexcept;

// The common answer mapping of a PIN change, unblock or activation job.
DWORD MapPinJobAnswer(CqemPinEntry& pin, DWORD doJob, LONG answer) noexcept;

}  // namespace qem::cardpin
