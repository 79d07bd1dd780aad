// CqemDlgPpPropAlgs (template 532 "Algorithmen"): the preferred digest, cipher and cipher mode of
// the manager's properties sheet, and CqemAlgorithmSettings, its content apart from the widgets.
//
// Each option is read with its usage flag for the current scope; bit 0 enables its combo, and an
// option whose flag has bit 0 clear is never written, whatever its combo shows.
#pragma once

#include <vector>

#include "kernel/dialogs/settings_page.h"

#include "platform/os/types.h"

class CqemOptionsClient;
class QComboBox;

class CqemAlgorithmSettings final {
 public:
  struct Entry {
    UINT text;  // language text
    DWORD id;   // suite algorithm id
  };
  static const std::vector<Entry>& Digests();  // 1212, 1246, 1216, 1217, 1218, 1211
  static const std::vector<Entry>& Ciphers();  // 1330 to 1332, 1304, 1333 to 1335
  static const std::vector<Entry>& Modes();    // 1402, 1401, 1404, 1408

  // Options 0x57, 0x50, 0x51, 0x52 with their usage, normalised: a digest choice not offered
  // (0x57 unreadable or bit 0 clear) is 0; an unreadable option keeps its default (1216, 1304,
  // 1402) with the combo disabled; unknown values become 1212, 1304, 1402.
  void Read(CqemOptionsClient& options);
  // Writes the three values whose usage allows it (the digest only when offered), then asks
  // the server to save.
  void Write(CqemOptionsClient& options) const;

  DWORD m_dwDigest = 0;
  DWORD m_dwCipher = 1304;
  DWORD m_dwMode = 1402;
  bool m_bDigestChangeable = false;
  bool m_bCipherChangeable = false;
  bool m_bModeChangeable = false;
};

class CqemDlgPpPropAlgs final : public CqemSettingsPage {
 public:
  // Reads the options (null: the kernel's client) and fills the combos.
  explicit CqemDlgPpPropAlgs(QWidget* parent, CqemOptionsClient* options = nullptr);

  // Takes the combos' entries into the settings and writes them.
  void OnApply() override;
  // The cipher rule: triple DES selects CBC and disables the mode combo.
  void OnCipherChanged();

  QComboBox* DigestCombo() const noexcept { return m_digest; }
  QComboBox* CipherCombo() const noexcept { return m_cipher; }
  QComboBox* ModeCombo() const noexcept { return m_mode; }
  const CqemAlgorithmSettings& Settings() const noexcept { return m_settings; }

 private:
  CqemAlgorithmSettings m_settings;
  QComboBox* m_digest;
  QComboBox* m_cipher;
  QComboBox* m_mode;
};
