// The recipient dialog's rows, selections and cipher choice.
#include "kernel/dialogs/recipient_selection.h"

#include <algorithm>
#include <memory>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "core/config/options_client.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/dialogs/recipient_component.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/handles.h"

namespace {

// Fills two lists of certificate rows, moves rows between them and keeps the cipher and mode
// choice. Load comes first: it sets the choice from the options, collects certificates into the
// owning lists and only then builds m_rows. The rows are bare pointers into those lists, so moving
// a row changes no ownership, and a certificate must stay in its list as long as a row shows it.
// Select decides what Add, Remove and DoubleClick act on; Finish turns the right list and the two
// combo positions into the result.
constexpr DWORD kOptionCipher = 0x51, kOptionMode = 0x52;
constexpr DWORD kTripleDes = 1304, kCbc = 1402;
constexpr DWORD kFirstJobCertificate = 0x80000010u;
constexpr DWORD kJobCertificates = 16;
constexpr WORD kKeyEncipherment = 0x20;
constexpr DWORD kAtOnce = 0x80000000u;

// The position doubles as the combo index. An id that is not offered yields the fallback instead
// of an error: a cipher option of 1400 gives 3, the place of 1304 in Ciphers().
std::size_t IndexOf(const std::vector<CqemRecipientSelection::Entry>& entries, DWORD id,
                    std::size_t fallback) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].id == id) return i;
  return fallback;
}

// The certificate the bytes hold, decoded, else null.
std::unique_ptr<CqemCertificate> DecodedCertificate(const CqemString& bytes) {
  auto certificate = std::make_unique<CqemCertificate>();
  if (bytes.IsEmpty() || certificate->m_der.SetBytes(bytes.GetData(), bytes.GetLength()) != 1 ||
      certificate->Decode() != 1)
    return nullptr;
  return certificate;
}

// Bit 0x20 is keyEncipherment in the certificate's key usage. An envelope encrypts its content key
// to the recipient, so ReadJobCertificates and AddFromFile give no row to a certificate refused
// here.
bool Enciphers(const CqemCertificate& certificate) {
  return CqemSucceeded(certificate.HasKeyUsage(kKeyEncipherment, 1));
}

// A decoded certificate whose key may encipher keys, else null.
std::unique_ptr<CqemCertificate> EnciphererOf(const CqemString& bytes) {
  auto certificate = DecodedCertificate(bytes);
  return certificate && Enciphers(*certificate) ? std::move(certificate) : nullptr;
}

}  // namespace

const std::vector<CqemRecipientSelection::Entry>& CqemRecipientSelection::Ciphers() {
  // Position 3 must stay 1304, since m_nCipher starts at 3 before Load has run.
  static const std::vector<Entry> kCiphers = {{849, 1330}, {850, 1331}, {851, 1332}, {852, 1304},
                                              {853, 1333}, {854, 1334}, {855, 1335}};
  return kCiphers;
}

const std::vector<CqemRecipientSelection::Entry>& CqemRecipientSelection::Modes() {
  // Position 0 must stay 1402: SelectCipher sets index 0 to force CBC, and Load uses 0 for a mode
  // that is not offered.
  static const std::vector<Entry> kModes = {{856, 1402}, {858, 1404}, {859, 1408}};
  return kModes;
}

bool CqemRecipientSelection::Load(const Sources& sources) {
  CqemOptionsClient& options = sources.options ? *sources.options : CqemGetOptionsClient();
  DWORD cipher = kTripleDes, mode = kCbc;
  if (!CqemSucceeded(options.GetDword(kOptionCipher, cipher))) cipher = kTripleDes;
  if (!CqemSucceeded(options.GetDword(kOptionMode, mode))) mode = kCbc;
  // The mode index has to stand before SelectCipher, which derives m_dwChosenMode from it or
  // resets it. Options 1332 and 1404 end as indexes 2 and 1 with the mode combo enabled; 1304 and
  // 1404 end as 3 and 0, with it disabled.
  m_nMode = IndexOf(Modes(), mode, 0);
  m_dwChosenMode = kCbc;
  SelectCipher(IndexOf(Ciphers(), cipher, IndexOf(Ciphers(), kTripleDes, 0)));
  for (auto& rows : m_rows) rows.clear();
  for (auto& selected : m_selected) selected.clear();
  m_bAdd = m_bRemove = false;

  bool loaded = false;
  AskComponent(sources, loaded);
  // The component is a plug-in outside the delivery: without it there are no candidates, but
  // the cards' own certificates and the caller's recipients still stand.

  CqemCollectionSources cards;
  cards.options = sources.options;
  cards.cards = sources.cards;
  static_cast<void>(CollectCardCertificates(m_own, kQemUsageEncipherment, cards));
  // Runs backwards so that a removal does not shift the places still to be visited. It comes
  // before the rows are built, because a removed candidate would leave a dangling pointer in them.
  for (LONG i = static_cast<LONG>(m_candidates.GetCount()); i-- > 0;)
    if (m_own.Contains(*m_candidates.GetAt(static_cast<DWORD>(i))))
      static_cast<void>(m_candidates.RemoveAt(i));
  ReadJobCertificates();

  for (DWORD i = 0; i < m_candidates.GetCount(); ++i) m_rows[kCandidates].push_back(m_candidates.GetAt(i));
  for (DWORD i = 0; i < m_own.GetCount(); ++i) m_rows[kRecipients].push_back(m_own.GetAt(i));
  // A preselected certificate that is the card's own (the caller chose it in an earlier dialog)
  // stands once: twice it would give the envelope two RecipientInfos for one key.
  for (DWORD i = 0; i < m_preselected.GetCount(); ++i)
    if (!m_own.Contains(*m_preselected.GetAt(i))) m_rows[kRecipients].push_back(m_preselected.GetAt(i));
  return loaded;
}

void CqemRecipientSelection::AskComponent(const Sources& sources, bool& loaded) {
  CqemString path = sources.componentFolder.IsEmpty() ? CqemKernelFolder() : sources.componentFolder;
  path.Append("qemEncrCerts.dll");
  // The binder is dropped at the end of the call; its finalize runs, the library stays loaded.
  CqemModule component;
  if (component.Load(path.GetText()) <= 0 || !component.m_bLoaded || !component.SetData) return;
  // The component gets a token of the list, never its address.
  auto handle = std::make_shared<CqemRecipientListHandle>();
  handle->list = &m_candidates;
  const DWORD token = platform::HandleInsert(handle);
  VARIANT key, value;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(u"");
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = static_cast<LONG>(token);
  LONG result = 0;
  const DWORD status = component.SetData(static_cast<LONG>(kQemRecipientComponentJob), key, value,
                                         static_cast<LONG>(kQemRecipientComponentFlags), &result);
  // Frees the string allocated for key; value holds a plain number and needs no clearing.
  VariantClear(&key);
  handle->list = nullptr;  // a component keeping the token finds nothing behind it later
  static_cast<void>(platform::HandleErase(token));
  loaded = CqemSucceeded(status);
}

void CqemRecipientSelection::ReadJobCertificates() {
  if (!m_pJob) return;
  for (DWORD n = 0; n < kJobCertificates; ++n) {
    CqemString text, der;
    // The first missing number ends the list, while an entry that cannot be decoded or may not
    // encipher keys is passed over. With 0x80000010 and 0x80000012 set but not 0x80000011, just
    // the first is read; the last number asked is 0x8000001F.
    if (!CqemSucceeded(m_pJob->GetString(kFirstJobCertificate + n, text))) break;
    if (der.SetBytes("", 0) != 1 || der.Base64Decode(text) != 1) continue;
    if (auto certificate = EnciphererOf(der)) static_cast<void>(m_preselected.Add(std::move(certificate)));
  }
}

bool CqemRecipientSelection::ClosesAtOnce() { return m_pJob && (m_pJob->GetFlags() & kAtOnce) != 0; }

void CqemRecipientSelection::Select(Side side, const std::set<std::size_t>& rows) {
  const Side other = side == kCandidates ? kRecipients : kCandidates;
  m_selected[side].clear();
  // Rows beyond the list are dropped, so the stored indexes fit m_rows; Move and Detailed rely on
  // that.
  for (const std::size_t row : rows)
    if (row < m_rows[side].size()) m_selected[side].insert(row);
  m_selected[other].clear();
  const bool any = !m_selected[side].empty();
  m_bAdd = side == kCandidates && any;
  m_bRemove = side == kRecipients && any;
}

bool CqemRecipientSelection::DoubleClick(Side side, std::size_t row) {
  // The click must agree with the stored selection, because Add and Remove move what is selected,
  // not the row passed in.
  if (row >= m_rows[side].size() || m_selected[side].size() != 1 || !m_selected[side].count(row))
    return false;
  return side == kCandidates ? Add() : Remove();
}

bool CqemRecipientSelection::Move(Side from) {
  const Side to = from == kCandidates ? kRecipients : kCandidates;
  if (m_selected[from].empty()) return false;
  // Splits the list in one pass and replaces it at the end, so the selected indexes stay valid
  // meanwhile. Of rows A, B, C with 0 and 2 selected, A and C go to the other list in that order
  // and B is left. The selection is cleared afterwards because its indexes no longer match.
  std::vector<CqemCertificate*> kept;
  for (std::size_t row = 0; row < m_rows[from].size(); ++row) {
    if (m_selected[from].count(row))
      m_rows[to].push_back(m_rows[from][row]);
    else
      kept.push_back(m_rows[from][row]);
  }
  m_rows[from] = std::move(kept);
  m_selected[from].clear();
  (from == kCandidates ? m_bAdd : m_bRemove) = false;
  return true;
}

bool CqemRecipientSelection::Add() { return Move(kCandidates); }
bool CqemRecipientSelection::Remove() { return Move(kRecipients); }

DWORD CqemRecipientSelection::AddRecipients(CqemCertList& list) {
  // Compares contents, since the offered object is a separate copy. The lengths come first so that
  // std::equal does not read past a shorter image.
  const auto rowOf = [](std::vector<CqemCertificate*>& rows, const CqemCertificate& wanted) {
    return std::find_if(rows.begin(), rows.end(), [&wanted](const CqemCertificate* row) {
      return row->m_der.GetLength() == wanted.m_der.GetLength() &&
             std::equal(row->m_der.GetData(), row->m_der.GetData() + row->m_der.GetLength(), wanted.m_der.GetData());
    });
  };
  bool added = false;
  // Going backwards, a list of A, B, C puts its new rows on the right as C, B, A.
  for (LONG i = static_cast<LONG>(list.GetCount()); i-- > 0;) {
    std::unique_ptr<CqemCertificate> offered;
    if (list.RemoveAt(i, &offered) != 1 || !offered) continue;
    auto& left = m_rows[kCandidates];
    if (const auto row = rowOf(left, *offered); row != left.end()) {
      // Shown on the left already (a candidate or an own certificate): that row moves.
      CqemCertificate* existing = *row;
      // Erasing a row shifts those after it, so the old left selection would point at other
      // certificates.
      m_selected[kCandidates].clear();
      left.erase(row);
      m_rows[kRecipients].push_back(existing);
      added = true;
      continue;
    }
    if (rowOf(m_rows[kRecipients], *offered) != m_rows[kRecipients].end()) continue;  // chosen already
    // Taken before the move: m_candidates takes over the pointer while the object stays where it
    // is, so the row remains valid.
    CqemCertificate* kept = offered.get();
    if (m_candidates.Add(std::move(offered)) != QEM_S_OK) continue;
    m_rows[kRecipients].push_back(kept);
    added = true;
  }
  return added ? QEM_S_OK : 0;
}

CqemRecipientSelection::FileOutcome CqemRecipientSelection::AddFromFile(const CqemString& bytes) {
  auto certificate = DecodedCertificate(bytes);
  if (!certificate) return FileOutcome::kNoCertificate;
  if (!Enciphers(*certificate)) return FileOutcome::kNotForEncryption;
  CqemCertificate* kept = certificate.get();
  // A certificate the list refuses is reported like unreadable bytes and gets no row.
  if (m_fromFiles.Add(std::move(certificate)) != QEM_S_OK) return FileOutcome::kNoCertificate;
  m_rows[kRecipients].push_back(kept);
  return FileOutcome::kAdded;
}

CqemCertificate* CqemRecipientSelection::Detailed() const noexcept {
  if (m_selected[kCandidates].size() + m_selected[kRecipients].size() != 1) return nullptr;
  const Side side = m_selected[kCandidates].empty() ? kRecipients : kCandidates;
  return m_rows[side][*m_selected[side].begin()];
}

void CqemRecipientSelection::SelectCipher(std::size_t index) {
  if (index >= Ciphers().size()) return;
  m_nCipher = index;
  m_dwChosenCipher = Ciphers()[index].id;
  m_bModeEnabled = m_dwChosenCipher != kTripleDes;
  // Leaving triple DES later does not bring the earlier mode back: the index stays 0 until
  // SelectMode sets another.
  if (!m_bModeEnabled) m_nMode = 0;
  m_dwChosenMode = Modes()[m_nMode].id;
}

void CqemRecipientSelection::SelectMode(std::size_t index) {
  if (index >= Modes().size() || !m_bModeEnabled) return;
  m_nMode = index;
  m_dwChosenMode = Modes()[index].id;
}

std::vector<CqemString> CqemRecipientSelection::Finish() {
  std::vector<CqemString> out;
  // The order is that of m_rows: after Load the cards' own certificates, then the job's, then
  // whatever was moved or added later.
  for (const CqemCertificate* certificate : m_rows[kRecipients]) out.push_back(certificate->m_der);
  m_dwChosenCipher = Ciphers()[m_nCipher].id;
  m_dwChosenMode = Modes()[m_nMode].id;
  return out;
}
