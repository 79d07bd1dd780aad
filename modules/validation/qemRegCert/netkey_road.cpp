// The NetKey preparation over the kernel's token interface, the options client and the job
// server.
#include "modules/validation/qemRegCert/netkey_road.h"

#include <string_view>

#include "core/base/byte_string.h"
#include "core/config/module_job_ids.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/validation/qemRegCert/suite_options.h"
#include "p11/challenge/challenged_job.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/host_calls.h"
#include "platform/contract/result_codes.h"
#include "platform/os/text.h"
#include "platform/ui/qt/message_box.h"

namespace {

constexpr char kCaption[] = "Varentek Quillbox";

class TokenCard final : public CqemRegCertCard {
 public:
  TokenCard(CqemModule* tokens, DWORD entry) : m_tokens(tokens), m_entry(entry) {}

  bool Transmit(const std::string& command, std::string& response) override {
    response.clear();
    if (!m_tokens || !m_tokens->m_bLoaded) return false;
    CqemString bytes, text;
    if (bytes.SetBytes(reinterpret_cast<const BYTE*>(command.data()),
                       static_cast<DWORD>(command.size())) != 1 ||
        text.Base64Encode(bytes) != 1)
      return false;
    const std::u16string wide = platform::Utf8ToUtf16(std::string(text.GetText(), text.GetLength()));
    VARIANT apdu;
    VariantInit(&apdu);
    apdu.vt = VT_BSTR;
    apdu.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    LONG status = 0;
    static_cast<void>(m_tokens->SetData(static_cast<LONG>(QEMJOB_JOB_SC_TRANSMIT_APDU),
                                        platform::NumberVariant(m_entry), apdu, kQemHostCallFlag,
                                        &status));
    VariantClear(&apdu);
    if (status == 0) return false;  // the transmission failed
    VARIANT answer;
    VariantInit(&answer);
    LONG result = 0;
    const DWORD rc =
        m_tokens->GetData(static_cast<LONG>(QEMJOB_JOB_SC_GETRESPONSE),
                          platform::NumberVariant(m_entry), kQemHostCallFlag, &answer, &result);
    if (CqemHostAnswered(rc, result) && answer.vt == VT_BSTR && answer.bstrVal) {
      CqemString encoded, decoded;
      const std::string utf8 = platform::Utf16ToUtf8(
          std::u16string_view(answer.bstrVal, SysStringLen(answer.bstrVal)));
      encoded.SetText(utf8.c_str());
      if (CqemSucceeded(decoded.Base64Decode(encoded)))
        response.assign(reinterpret_cast<const char*>(decoded.GetData()), decoded.GetLength());
    }
    VariantClear(&answer);
    if (response.size() < 2) {
      // The status word alone.
      response.push_back(static_cast<char>((status >> 8) & 0xFF));
      response.push_back(static_cast<char>(status & 0xFF));
    }
    return true;
  }

  std::string ReaderName() const {
    if (!m_tokens || !m_tokens->m_bLoaded) return {};
    VARIANT value;
    VariantInit(&value);
    LONG result = 0;
    const DWORD rc =
        m_tokens->GetData(static_cast<LONG>(kQemTokenReaderName), platform::NumberVariant(m_entry),
                          kQemHostCallFlag, &value, &result);
    std::string name;
    if (CqemHostAnswered(rc, result) && value.vt == VT_BSTR && value.bstrVal)
      name = platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    VariantClear(&value);
    return name;
  }

 private:
  CqemModule* m_tokens;
  DWORD m_entry;
};

// The PIN job for the global PIN on the reader; its result (0 when no job object exists).
DWORD VerifyGlobalPin(const std::string& reader) {
  CqemChallengedJob job(nullptr);
  if (!job.Create()) return 0;
  DWORD status = job.Open(QEMJOB_JOB_VERIFYPIN, false);
  if (CqemSucceeded(status)) status = job.PutText(QEMJOB_NP_SCT_NAME, reader);
  if (CqemSucceeded(status)) status = job.PutText(QEMJOB_NP_PIN_LIST, "PW1.CH;");
  if (CqemSucceeded(status)) status = job.Run(0);
  job.Close();
  return status;
}

void Notice(const std::string& text) {
  static_cast<void>(MessageBoxA(nullptr, text.c_str(), kCaption,
                                MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL | MB_TOPMOST |
                                    MB_SETFOREGROUND));
}

}  // namespace

CqemNetKeyOutcome CqemRunNetKeyPreparation(CqemModule* tokenInterface, DWORD tokenEntry,
                                           const std::string& moduleFolder) {
  TokenCard card(tokenInterface, tokenEntry);
  CqemSuiteOptions options(moduleFolder);
  CqemNetKeyRoad road;
  road.card = &card;
  road.options = &options;
  road.reader = card.ReaderName();
  road.publicKeyHex = CqemNetKeyPublicKey();
  road.verifyPin = VerifyGlobalPin;
  road.notice = Notice;
  return CqemPrepareNetKey(road);
}

std::unique_ptr<CqemRegCertCard> CqemTokenEntryCard(CqemModule* tokenInterface, DWORD tokenEntry) {
  if (!tokenInterface || !tokenInterface->m_bLoaded || !tokenEntry) return nullptr;
  return std::make_unique<TokenCard>(tokenInterface, tokenEntry);
}
