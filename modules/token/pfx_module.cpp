// qem0pfx: one PKCS#12 file (a soft certificate) as the token of the reader "Soft-Slot",
// opened through CryptoAPI with the configured PIN or one from the PIN prompt.
#include <fstream>
#include <iterator>

#include "core/base/ini_read.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "modules/token/soft_token.h"
#include "platform/contract/soft_token_ids.h"

namespace {

constexpr char kState[] = {'P', 'F', 'X', '\0'};
constexpr char kType[] = "Personal Information Exchange";  // 30 bytes with its zero

class CqemPfxModule final : public CqemSoftTokenModule {
 public:
  CqemPfxModule()
      : CqemSoftTokenModule({"qem0pfx.dll", "PFX", "Soft-Slot", {kState, sizeof kState},
                             {kType, sizeof kType}},
                            {/*allDigests=*/true, /*signEveryMatch=*/true,
                             /*trySignatureKey=*/true, /*decipherWinError=*/false}) {}
  ~CqemPfxModule() override { Shutdown(); }

 protected:
  void LoadSettings(const std::string& folder) override {
    const std::string ini = folder + "qem0pfx.ini";
    m_configuredPin.Wipe();
    if (!CqemSucceeded(CqemReadIniString(ini.c_str(), "qem0pfx.dll", "Name", m_fileName, "")))
      m_fileName.Free();
    // A relative name lies in the installation, so a copied installation keeps its token.
    if (m_fileName.GetLength() && m_fileName.GetText()[0] != '/') {
      const std::string inFolder = folder + m_fileName.GetText();
      m_fileName.SetText(inFolder.c_str());
    }
    if (!CqemSucceeded(
            CqemReadIniString(ini.c_str(), "qem0pfx.dll", "PIN", m_configuredPin, "")))
      m_configuredPin.Wipe();
    m_ignoreFile = folder + "Data/qemSO.ini";
  }

  void ForgetSettings() override {
    m_configuredPin.Wipe();
    m_fileName.Free();
  }

  // Opening the configured file: its PIN, or the prompt's when none is configured.
  DWORD OnStartThreads() override {
    std::vector<BYTE> file;
    {
      std::lock_guard lock(m_lock);
      m_opened = false;
      m_closedCause = 0;
      CloseStore();
      if (m_fileName.GetLength() == 0) return 0;
      const std::string name(m_fileName.GetText(), m_fileName.GetLength());
      std::ifstream in(name, std::ios::binary);
      if (!in) return 0;
      file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!ReadImage(file)) return 0;
    }
    // No PIN configured: the prompt's (a cancel keeps the token closed, as does a wrong PIN).
    if (!m_configuredPin.GetLength()) return OpenWithPrompt() == QEM_S_OK ? QEM_S_OK : 0;
    CqemString pin;
    if (pin.SetBytes(m_configuredPin.GetData(), m_configuredPin.GetLength()) != 1) return 0;
    std::lock_guard lock(m_lock);
    const DWORD rc = Import(pin);
    pin.Wipe();
    if (rc != QEM_S_OK) {
      m_closedCause = kQemSoftTokenPinRefused;
      return 0;
    }
    m_opened = true;
    return QEM_S_OK;
  }

  void WatchPass() override {
    if (m_opened && !m_present) {
      Post(QEM_SCT_READER_ATTACHED_SOFT);
      Post(QEM_SCT_CARD_INSERTED_SOFT);
      m_present = true;
    } else if (!m_opened && m_present) {
      Post(QEM_SCT_CARD_REMOVED_SOFT);
      Post(QEM_SCT_READER_REMOVED_SOFT);
      m_present = false;
    }
  }

  // The store's certificates, less those Data/qemSO.ini [Certificates] sets to "ignore".
  void FillList(void* store) override {
    static_cast<void>(m_list.AddStoreCertificates(store, 0xFFFFFFFFu, 0, 0));
    for (LONG i = static_cast<LONG>(m_list.GetCount()) - 1; i >= 0; --i) {
      const CqemCertificate* entry = m_list.GetAt(static_cast<DWORD>(i));
      const std::string id = CertificateId(entry->m_der.GetData(), entry->m_der.GetLength());
      CqemString value;
      if (!CqemSucceeded(
              CqemReadIniString(m_ignoreFile.c_str(), "Certificates", id.c_str(), value, "null")))
        continue;
      if (value.CompareNoCase("ignore", 6) == 0 && value.GetLength() == 6) m_list.RemoveAt(i);
    }
  }

 private:
  CqemString m_fileName, m_configuredPin;
  std::string m_ignoreFile;
};

}  // namespace

CqemSoftTokenModule& CqemSoftTokenModuleOf() {
  static CqemPfxModule module;
  return module;
}
