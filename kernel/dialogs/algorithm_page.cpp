// The algorithm page: options read with their usage, combos filled, the cipher rule, writing.
#include "kernel/dialogs/algorithm_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "kernel/dialogs/dialog_texts.h"

namespace {

// Loads the algorithm options into CqemAlgorithmSettings, shows them as combos and writes the
// user's choices back. Read runs first in the page constructor, and everything after it works from
// m_settings: Fill selects the entry with the matching id, OnCipherChanged adjusts the mode combo,
// and OnApply copies the combos back before Write. The entry tables are the one list of permitted
// ids, used to fill the combos and to check values both when reading and when writing. A digest of
// 0 stands for no digest choice.
constexpr DWORD kOptionDigestOffered = 0x57;
constexpr DWORD kOptionDigest = 0x50;
constexpr DWORD kOptionCipher = 0x51;
constexpr DWORD kOptionMode = 0x52;
constexpr DWORD kTripleDes = 1304;
constexpr DWORD kCbc = 1402;
constexpr DWORD kSha1 = 1212;
constexpr DWORD kSha256 = 1216;
constexpr UINT kNoDigestChoice = 5499;

bool Known(const std::vector<CqemAlgorithmSettings::Entry>& entries, DWORD id) {
  return std::any_of(entries.begin(), entries.end(), [id](const auto& e) { return e.id == id; });
}

// The option with its usage: true when read; changeable when usage bit 0 is set.
bool ReadNumber(CqemOptionsClient& options, DWORD id, DWORD& value, bool& changeable) {
  DWORD usage = 0;
  DWORD read = 0;
  // On failure value and changeable stay untouched, so callers store the default and a false flag
  // before the call.
  if (!CqemSucceeded(options.GetDwordAndScope(id, read, usage))) return false;
  value = read;
  changeable = (usage & 1) != 0;
  return true;
}

// The id travels as the item's user data, which Chosen reads back. Qt makes the first item of an
// empty combo current, so an id missing from entries would show the first entry; Read has replaced
// such ids by then.
void Fill(QComboBox* combo, const std::vector<CqemAlgorithmSettings::Entry>& entries, DWORD id) {
  for (const auto& entry : entries) {
    combo->addItem(CqemDialogText(entry.text, std::to_string(entry.id).c_str()),
                   static_cast<unsigned>(entry.id));
    if (entry.id == id) combo->setCurrentIndex(combo->count() - 1);
  }
}

// Gives 0 for an empty combo and for an item without user data, such as the single placeholder the
// constructor adds when no digest is offered.
DWORD Chosen(const QComboBox* combo) {
  const QVariant data = combo->currentData();
  return data.isValid() ? data.toUInt() : 0;
}

}  // namespace

const std::vector<CqemAlgorithmSettings::Entry>& CqemAlgorithmSettings::Digests() {
  static const std::vector<Entry> entries{{5206, 1212}, {5497, 1246}, {5207, 1216},
                                          {5208, 1217}, {5209, 1218}, {5210, 1211}};
  return entries;
}

const std::vector<CqemAlgorithmSettings::Entry>& CqemAlgorithmSettings::Ciphers() {
  static const std::vector<Entry> entries{{849, 1330}, {850, 1331}, {851, 1332}, {852, 1304},
                                          {853, 1333}, {854, 1334}, {855, 1335}};
  return entries;
}

// The first entry must remain 1402, because OnCipherChanged selects CBC by index 0 and not by id.
const std::vector<CqemAlgorithmSettings::Entry>& CqemAlgorithmSettings::Modes() {
  static const std::vector<Entry> entries{{856, 1402}, {857, 1401}, {858, 1404}, {859, 1408}};
  return entries;
}

void CqemAlgorithmSettings::Read(CqemOptionsClient& options) {
  // ReadNumber leaves a flag alone when its option cannot be read, so a repeated Read would keep
  // old permissions without this reset.
  m_bDigestChangeable = m_bCipherChangeable = m_bModeChangeable = false;
  DWORD offered = 0;
  bool unused = false;
  m_dwDigest = 0;
  if (ReadNumber(options, kOptionDigestOffered, offered, unused) && (offered & 1)) {
    m_dwDigest = kSha256;
    if (ReadNumber(options, kOptionDigest, m_dwDigest, m_bDigestChangeable)) {
      // A stored -1 and any value not offered (MD5's 1215, say) become SHA-1.
      if (!Known(Digests(), m_dwDigest)) m_dwDigest = kSha1;
    }
  }
  // The preset survives only a failed read. A stored 1331 is kept and a stored 9999 falls back to
  // 1304, while the flag follows the usage in both cases. The replacement reaches the options only
  // through a later Write.
  m_dwCipher = kTripleDes;
  if (ReadNumber(options, kOptionCipher, m_dwCipher, m_bCipherChangeable) &&
      !Known(Ciphers(), m_dwCipher))
    m_dwCipher = kTripleDes;
  m_dwMode = kCbc;
  if (ReadNumber(options, kOptionMode, m_dwMode, m_bModeChangeable) && !Known(Modes(), m_dwMode))
    m_dwMode = kCbc;
}

void CqemAlgorithmSettings::Write(CqemOptionsClient& options) const {
  // With no digest offered, Read has left the flag false and the value 0, which is not in
  // Digests(), so option 0x50 is not touched.
  if (m_bDigestChangeable && Known(Digests(), m_dwDigest))
    static_cast<void>(options.SetOption(kOptionDigest, m_dwDigest));
  if (m_bCipherChangeable && Known(Ciphers(), m_dwCipher))
    static_cast<void>(options.SetOption(kOptionCipher, m_dwCipher));
  if (m_bModeChangeable && Known(Modes(), m_dwMode))
    static_cast<void>(options.SetOption(kOptionMode, m_dwMode));
  static_cast<void>(options.SaveOptions());
}

CqemDlgPpPropAlgs::CqemDlgPpPropAlgs(QWidget* parent, CqemOptionsClient* options)
    : CqemSettingsPage(parent, options) {
  setObjectName("CqemDlgPpPropAlgs");
  setWindowTitle(CqemDialogText(5205, "Algorithmen"));
  m_settings.Read(Options());

  auto* layout = new QVBoxLayout(this);
  auto* signing = new QGroupBox(CqemDialogText(5203, "Signatur"), this);
  signing->setObjectName("533");
  auto* signingGrid = new QGridLayout(signing);
  auto* digestLabel = new QLabel(CqemDialogText(5200, "Hashalgorithmus"), signing);
  digestLabel->setObjectName("534");
  m_digest = new QComboBox(signing);
  m_digest->setObjectName("538");
  signingGrid->addWidget(digestLabel, 0, 0);
  signingGrid->addWidget(m_digest, 0, 1);
  layout->addWidget(signing);

  auto* encryption = new QGroupBox(CqemDialogText(5204, "Verschl\xC3\xBCsselung"), this);
  encryption->setObjectName("537");
  auto* encryptionGrid = new QGridLayout(encryption);
  auto* cipherLabel = new QLabel(CqemDialogText(5201, "Algorithmus"), encryption);
  cipherLabel->setObjectName("535");
  auto* modeLabel = new QLabel(CqemDialogText(5202, "Modus"), encryption);
  modeLabel->setObjectName("536");
  m_cipher = new QComboBox(encryption);
  m_cipher->setObjectName("419");
  m_mode = new QComboBox(encryption);
  m_mode->setObjectName("420");
  encryptionGrid->addWidget(cipherLabel, 0, 0);
  encryptionGrid->addWidget(m_cipher, 0, 1);
  encryptionGrid->addWidget(modeLabel, 1, 0);
  encryptionGrid->addWidget(m_mode, 1, 1);
  layout->addWidget(encryption);
  layout->addStretch();

  Fill(m_cipher, CqemAlgorithmSettings::Ciphers(), m_settings.m_dwCipher);
  Fill(m_mode, CqemAlgorithmSettings::Modes(), m_settings.m_dwMode);
  if (m_settings.m_dwDigest != 0) {
    Fill(m_digest, CqemAlgorithmSettings::Digests(), m_settings.m_dwDigest);
  } else {
    m_digest->addItem(CqemDialogText(kNoDigestChoice, "Standard"));
  }
  m_digest->setEnabled(m_settings.m_dwDigest != 0 && m_settings.m_bDigestChangeable);
  m_cipher->setEnabled(m_settings.m_bCipherChangeable);
  // The activated signal comes only from user action, so the rule is applied once here for the
  // loaded cipher. It must follow the Fill calls: with cipher 1304 and a stored mode 1401 it moves
  // the mode combo from 1401 to 1402.
  OnCipherChanged();
  connect(m_cipher, qOverload<int>(&QComboBox::activated), this, [this] { OnCipherChanged(); });
}

void CqemDlgPpPropAlgs::OnCipherChanged() {
  if (Chosen(m_cipher) == kTripleDes) {
    m_mode->setCurrentIndex(0);
    m_mode->setEnabled(false);
  } else {
    // Leaving triple DES only unlocks the combo; it stays on CBC, and the mode selected earlier is
    // not restored.
    m_mode->setEnabled(m_settings.m_bModeChangeable);
  }
}

void CqemDlgPpPropAlgs::OnApply() {
  // A 0 comes from the placeholder item and must not replace the stored digest.
  if (const DWORD digest = Chosen(m_digest)) m_settings.m_dwDigest = digest;
  m_settings.m_dwCipher = Chosen(m_cipher);
  m_settings.m_dwMode = Chosen(m_mode);
  m_settings.Write(Options());
}
