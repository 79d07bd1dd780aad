// CqemRecipientSelection: the recipient dialog's content apart from its widgets: the candidate
// and recipient rows with their selections, the cipher and mode choice, and the result.
#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <vector>

#include "core/base/byte_string.h"
#include "core/cert/cert_list.h"
#include "platform/os/types.h"

class CqemCardLayer;
class CqemCertificate;
class CqemOptionsClient;
class CqemWrapIqemJob;

// Where the selection reads; null members are the kernel's own.
struct CqemRecipientSources {
  CqemOptionsClient* options = nullptr;
  CqemCardLayer* cards = nullptr;
  // The folder searched for the encryption-certificate component (with its separator); empty:
  // the kernel library's folder.
  CqemString componentFolder;
};

class CqemRecipientSelection final {
 public:
  enum Side : int { kCandidates = 0, kRecipients = 1 };
  struct Entry {
    UINT text;  // its language text
    DWORD id;   // cipher or mode id
  };
  // The cipher combo: 849 to 855 with 1330, 1331, 1332, 1304, 1333, 1334, 1335.
  static const std::vector<Entry>& Ciphers();
  // The mode combo: CBC, CFB, OFB. ECB is not offered: a new envelope in ECB would show equal
  // plain blocks as equal cipher blocks.
  static const std::vector<Entry>& Modes();

  using Sources = CqemRecipientSources;

  CqemRecipientSelection() = default;
  CqemRecipientSelection(const CqemRecipientSelection&) = delete;
  CqemRecipientSelection& operator=(const CqemRecipientSelection&) = delete;

  CqemWrapIqemJob* m_pJob = nullptr;  // the calling job, or null
  CqemCertList m_candidates;          // owns the left rows and the address book's additions
  CqemCertList m_own;                 // the user's own encryption certificates of the cards
  CqemCertList m_preselected;         // the recipients the job named
  CqemCertList m_fromFiles;           // certificates read from ".cer" files
  DWORD m_dwChosenCipher = 0xFFFFFFFFu;
  DWORD m_dwChosenMode = 0xFFFFFFFFu;

  // The content as the dialog opens: the cipher and mode of options 0x51 and 0x52 (1304 and
  // CBC when unreadable, triple DES and CBC when not offered), the component's candidates, the
  // cards' encryption certificates (taken out of the candidates), the job's certificates
  // 0x80000010 + n up to the first missing one (those with key encipherment), then the rows.
  // false when the encryption-certificate component is missing or refused: there are no
  // candidates then, but the own and preselected rows stand.
  bool Load(const CqemRecipientSources& sources = CqemRecipientSources());
  // Job flags with bit 31: the dialog takes its rows at once, without a question.
  bool ClosesAtOnce();

  const std::vector<CqemCertificate*>& Rows(Side side) const noexcept { return m_rows[side]; }
  const std::set<std::size_t>& Selection(Side side) const noexcept { return m_selected[side]; }
  // A click in one list: its selection, the other list's cleared; add or remove follows it.
  void Select(Side side, const std::set<std::size_t>& rows);
  // A double click on a row: add (left) or remove (right) when it is the only selected row.
  bool DoubleClick(Side side, std::size_t row);
  // Moves the selected rows to the end of the other list: false when none was selected.
  bool Add();
  bool Remove();
  // The address book's take-over: from the last to the first, each certificate out of the
  // list. One shown on the left (by DER image) moves its row to the right, one on the right
  // already is dropped (the new copy freed either way); another becomes a candidate with a row
  // on the right. 0x21000001 when a row was added, else 0.
  DWORD AddRecipients(CqemCertList& list);
  // A ".cer" file's bytes (DER, or PEM): a row on the right when it is a certificate with key
  // encipherment; otherwise nothing is added and the answer says why.
  enum class FileOutcome { kAdded, kNoCertificate, kNotForEncryption };
  FileOutcome AddFromFile(const CqemString& bytes);

  // The certificate the details show: the only selected row of both lists together.
  CqemCertificate* Detailed() const noexcept;
  bool AddEnabled() const noexcept { return m_bAdd; }
  bool RemoveEnabled() const noexcept { return m_bRemove; }
  bool OkEnabled() const noexcept { return !m_rows[kRecipients].empty(); }

  std::size_t CipherIndex() const noexcept { return m_nCipher; }
  std::size_t ModeIndex() const noexcept { return m_nMode; }
  bool ModeEnabled() const noexcept { return m_bModeEnabled; }
  // The cipher rule: triple DES forces CBC and disables the mode combo.
  void SelectCipher(std::size_t index);
  void SelectMode(std::size_t index);

  // OK: the recipients' DER images in row order, the chosen cipher and mode.
  std::vector<CqemString> Finish();

 private:
  void AskComponent(const Sources& sources, bool& loaded);
  void ReadJobCertificates();
  bool Move(Side from);

  std::array<std::vector<CqemCertificate*>, 2> m_rows;
  std::array<std::set<std::size_t>, 2> m_selected;
  bool m_bAdd = false;
  bool m_bRemove = false;
  std::size_t m_nCipher = 3;  // triple DES
  std::size_t m_nMode = 0;    // CBC
  bool m_bModeEnabled = false;
};
