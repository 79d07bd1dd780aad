// Token lookups, the local card job and the card session, each kernel job run through the job
// layer one after another on the calling thread.
#include "connector/jobs/card_jobs.h"

#include <cstring>
#include <memory>
#include <utility>

#include "connector/connection/card_items.h"
#include "connector/connection/connector_ids.h"
#include "connector/jobs/connector_state.h"
#include "connector/connection/job_connection.h"
#include "connector/jobs/kernel_job.h"
#include "connector/connection/variant_text.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/options_client.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_commands.h"
#include "platform/contract/card_ids.h"

using namespace qem::cnn;

namespace {

using KernelJob = CqemKernelJob;

struct CardRow {
  const char* atr;
  const char* cardOs;
};
constexpr CardRow kCardTable[] = {
    {"3BE200FFC11031FE55C8029C", "CardOS M4"},
    {"3BF2180002C10A31FE58C80874", "CardOS M4.3"},
    {"3BA70040188065A208010152", "GPK8000"},
    {"3BA70040188065A209010352", "GPK16000"},
};
constexpr char kLocalCardName[] = "Studierendenausweis RUB";
constexpr DWORD kSha1DigestInfoLength = 35;
constexpr DWORD kSha1HashOffset = 15;
constexpr DWORD kSha1HashLength = 20;

std::string Hex(const BYTE* bytes, DWORD length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (DWORD i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// The readers of the kernel's list job (0x3201 or 0x3202), each as received.
std::vector<CqemString> Readers(DWORD listJob) {
  std::vector<CqemString> readers;
  KernelJob job(listJob);
  if (!job.IsOpen() || !job.Run(kDoJobKernelDialogs)) return readers;
  for (DWORD n = 0; n < kMaxListEntries; ++n) {
    CqemString name;
    if (!job.ReadText(QEMJOB_NP_SCT_NAME + n, name)) break;
    readers.push_back(name);
  }
  return readers;
}

// The card name of the readers: the last reader that named its card.
CqemString CardNameOfReaders() {
  CqemString cardName;
  for (const CqemString& reader : Readers(QEMJOB_JOB_GETSCTINFO)) {
    KernelJob job(QEMJOB_JOB_GETSCTINFO);
    if (!job.IsOpen() || !job.Put(QEMJOB_NP_SCT_NAME, reader) || !job.Run(kDoJobKernelDialogs))
      continue;
    platform::OwnedVariant name;
    if (job.Read(QEMJOB_NP_SC_LABEL, name) && name->vt == VT_BSTR) cardName = CqemVariantText(name.Get());
  }
  return cardName;
}

bool SetSelectedCertificate(CqemConnectorState& state, const CqemString& base64) {
  auto certificate = std::make_unique<CqemCertificate>();
  CqemString text = base64;
  if (certificate->m_der.Base64Decode(text) != 1 || certificate->Decode() != 1) {
    state.m_selectedCertificate.reset();
    return false;
  }
  state.m_selectedCertificate = std::move(certificate);
  return true;
}

// Powers the card in the reader off; the kernel's answer is not looked at. False when the job
// could not be opened.
bool ReleaseCard(const CqemString& reader, const VARIANT& session) {
  KernelJob job(kJobCardTransmit);
  if (!job.IsOpen()) return false;
  (void)job.Put(QEMJOB_NP_SCT_NAME, reader);
  (void)job.Put(QEMJOB_NP_INPUTDATA, CqemString());
  (void)job.Put(QEMJOB_NP_JOB_SESSION, session);
  (void)job.Run(0);
  return true;
}

// The commands of the card's operating system over the job's input, one job each; the last
// answer becomes the card signature. False when the system is unknown, the input is no whole
// SHA-1 DigestInfo or a step failed.
bool SendLocalCardCommands(CqemConnectorState& state, const CqemSelectedToken& token,
                           const char* cardOs) {
  CqemString input;
  CqemString inputText = state.m_cardInput;
  if (!inputText.IsEmpty() && input.Base64Decode(inputText) != 1) return false;
  // Short inputs are refused: the commands take a whole SHA-1 DigestInfo.
  const std::vector<std::string> commands = CqemCardCommands(cardOs, input);
  if (commands.empty()) return false;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    KernelJob job(kJobCardTransmit);
    if (!job.IsOpen()) return false;
    (void)job.Put(QEMJOB_NP_SCT_NAME, token.reader);
    (void)job.Put(QEMJOB_NP_INPUTDATA, CqemString(commands[i].c_str()));
    (void)job.Put(QEMJOB_NP_JOB_SESSION, state.m_jobSession);
    if (!job.Run(0)) return false;
    platform::OwnedVariant answer;
    if (i + 1 == commands.size() && job.Read(QEMJOB_NP_OUTPUTDATA, answer) && answer->vt == VT_BSTR)
      state.m_cardSignature = CqemVariantText(answer.Get());
  }
  return true;
}

DWORD VerifyPin(const CqemSelectedToken& token, LONG pinFlags, const VARIANT& session,
                LONG doJobFlags) {
  KernelJob job(QEMJOB_JOB_VERIFYPIN);
  if (!job.IsOpen()) return QEM_E_NO_JOB_SERVER;
  (void)job.Put(QEMJOB_NP_SCT_NAME, token.reader);
  (void)job.Put(kCqemItemPinKey, token.keyEntry);
  (void)job.Put(QEMJOB_NP_FLAGS, pinFlags);
  (void)job.Put(QEMJOB_NP_JOB_SESSION, session);
  LONG stored = 0;
  VARIANT none;
  VariantInit(&none);
  const DWORD returned = JobServerDoJob(none, doJobFlags, &stored);
  if (CqemIsErrorCode(returned)) return returned;
  if (!CqemSucceeded(static_cast<DWORD>(stored)))
    return stored == 0 ? QEM_E_FAILURE : static_cast<DWORD>(stored);
  return QEM_S_OK;
}

}  // namespace

const char* CqemCardOsOfContainer(const CqemString& container) noexcept {
  const char* found = nullptr;
  for (const CardRow& row : kCardTable)
    if (container.Find(row.atr, 0) >= 0) found = row.cardOs;
  return found;
}

std::vector<std::string> CqemCardCommands(const char* cardOs, const CqemString& digestInfo) {
  if (!cardOs || digestInfo.GetLength() < kSha1DigestInfoLength) return {};
  const BYTE* input = digestInfo.GetData();
  if (std::strncmp(cardOs, "CardOS", 6) == 0)
    return {"00A40100024000", "00220330", "002201B603830120",
            std::string(kQemPsoSignHeaderText) + "23" + Hex(input, kSha1DigestInfoLength) + "00"};
  if (std::strncmp(cardOs, "GPK", 3) == 0)
    return {"00A40100024000", "80A60212",
            "80EA000014" + Hex(input + kSha1HashOffset, kSha1HashLength), "8086000080"};
  return {};
}

bool CqemVariantsEqual(const VARIANT& a, const VARIANT& b) noexcept {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR: {
      const UINT la = a.bstrVal ? SysStringByteLen(a.bstrVal) : 0;
      const UINT lb = b.bstrVal ? SysStringByteLen(b.bstrVal) : 0;
      return la == lb && (la == 0 || std::memcmp(a.bstrVal, b.bstrVal, la) == 0);
    }
    case VT_I2:
      return a.iVal == b.iVal;
    case VT_I4:
      return a.lVal == b.lVal;
    case VT_BOOL:
      return a.boolVal == b.boolVal;
    case VT_ERROR:
      return a.scode == b.scode;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return a.punkVal == b.punkVal;
    case VT_R4:
      return a.fltVal == b.fltVal;
    case VT_R8:
      return a.dblVal == b.dblVal;
    default:
      return false;
  }
}

DWORD CqemFindToken(CqemTokenLookup kind, const CqemString& container, CqemSelectedToken& out) {
  for (const CqemString& reader : Readers(kJobTokenInfo)) {
    KernelJob job(kJobTokenInfo);
    if (!job.IsOpen() || !job.Put(QEMJOB_NP_SCT_NAME, reader) || !job.Run(kDoJobKernelDialogs))
      continue;
    for (DWORD n = 0; n < kMaxListEntries; ++n) {
      CqemSelectedToken token;
      token.reader = reader;
      if (!job.ReadText(kCqemItemTokenKeyEntry + n, token.keyEntry)) break;
      const bool certificate = job.ReadText(QEMJOB_NP_TOKEN_CERTIFICATE + n, token.certificate);
      if (kind == CqemTokenLookup::Signing) {
        if (!certificate) break;
        const bool named = job.ReadText(QEMJOB_NP_TOKEN_CONTAINER + n, token.container);
        if (!container.IsEmpty() && (!named || !CqemSucceeded(token.container.IsEqual(container))))
          continue;
        platform::OwnedVariant usage;
        LONG number = 0;
        if (job.Read(QEMJOB_NP_TOKEN_USAGE + n, usage))
          number = usage->vt == VT_I2 ? usage->iVal : usage->vt == VT_I4 ? usage->lVal : 0;
        if ((static_cast<DWORD>(number) & kUsageSigningBit) == 0) continue;
      } else {
        if (!certificate || !job.ReadText(QEMJOB_NP_TOKEN_CONTAINER + n, token.container)) continue;
        if (kind == CqemTokenLookup::ByContainer &&
            !CqemSucceeded(token.container.IsEqual(container)))
          continue;
      }
      out = token;
      return QEM_S_OK;
    }
  }
  return 0;
}

DWORD CqemRunLocalCardJob(CqemConnectorState& state, LONG flags) {
  CqemSelectedToken token;
  const CqemTokenLookup kind =
      state.m_token.container.IsEmpty() ? CqemTokenLookup::First : CqemTokenLookup::ByContainer;
  if (!CqemSucceeded(CqemFindToken(kind, state.m_token.container, token))) return 0;
  if (!CqemSucceeded(CardNameOfReaders().IsEqualText(kLocalCardName))) return 0;
  state.m_token = token;
  const char* cardOs = CqemCardOsOfContainer(token.container);
  (void)SetSelectedCertificate(state, token.certificate);
  if (!CqemSucceeded(VerifyPin(token, kVerifyPinLocalFlags, state.m_jobSession, flags))) return 0;
  // From here on every way out powers the card off: a failed step must not leave the card with
  // its PIN verified for whoever sends the next command.
  const bool sent = SendLocalCardCommands(state, token, cardOs);
  const bool released = ReleaseCard(token.reader, state.m_jobSession);
  return sent && released ? QEM_S_OK : 0;
}

DWORD CqemOpenCardSession(CqemConnectorState& state, LONG flags) {
  CqemSelectedToken token;
  if (!CqemSucceeded(CqemFindToken(CqemTokenLookup::Signing, state.m_token.container, token)))
    return QEM_E_MODULE_INCOMPLETE;
  state.m_token = token;
  (void)SetSelectedCertificate(state, token.certificate);
  // The options' values before the first session come back when it closes.
  if (!state.m_bSessionOptionsSaved) {
    CqemOptionsClient reader;
    state.m_bOpenCardSaved =
        CqemSucceeded(reader.GetDword(kOptionOpenCardForSeveralSteps, state.m_dwSavedOpenCard));
    CqemOptionsClient pinReader;
    state.m_bPinModeSaved =
        CqemSucceeded(pinReader.GetDword(kOptionPinModeDecryption, state.m_dwSavedPinMode));
    state.m_bSessionOptionsSaved = true;
  }
  {
    CqemOptionsClient openCard;
    (void)openCard.SetOption(kOptionOpenCardForSeveralSteps, kSessionOpenCardValue);
    CqemOptionsClient pinMode;
    (void)pinMode.SetOption(kOptionPinModeDecryption, kSessionPinModeValue);
  }
  const DWORD verified = VerifyPin(token, 0, state.m_cardSession, flags);
  if (!CqemSucceeded(verified)) {
    CqemRestoreSessionOptions(state);
    return verified;
  }
  state.m_bCardSession = true;
  return QEM_S_OK;
}

void CqemCloseCardSession(CqemConnectorState& state) {
  (void)ReleaseCard(state.m_token.reader, state.m_jobSession);
  state.m_token.reader.SetText(nullptr);
  state.m_token.container.SetText(nullptr);
  state.m_bCardSession = false;
  CqemRestoreSessionOptions(state);
}

void CqemRestoreSessionOptions(CqemConnectorState& state) noexcept {
  if (!state.m_bSessionOptionsSaved) return;
  state.m_bSessionOptionsSaved = false;
  if (state.m_bOpenCardSaved) {
    CqemOptionsClient openCard;
    (void)openCard.SetOption(kOptionOpenCardForSeveralSteps, state.m_dwSavedOpenCard);
  }
  if (state.m_bPinModeSaved) {
    CqemOptionsClient pinMode;
    (void)pinMode.SetOption(kOptionPinModeDecryption, state.m_dwSavedPinMode);
  }
}

DWORD CqemTransmitCardCommand(const CqemString& reader, const VARIANT& command,
                              const VARIANT& session, CqemString& response) {
  KernelJob job(kJobCardTransmit);
  if (!job.IsOpen()) return 0;
  (void)job.Put(QEMJOB_NP_SCT_NAME, reader);
  (void)job.Put(QEMJOB_NP_INPUTDATA, command);
  (void)job.Put(QEMJOB_NP_JOB_SESSION, session);
  LONG stored = 0;
  VARIANT none;
  VariantInit(&none);
  const DWORD returned = JobServerDoJob(none, 0, &stored);
  if (CqemIsErrorCode(returned)) return returned;
  if (CqemSucceeded(static_cast<DWORD>(stored))) (void)job.ReadText(QEMJOB_NP_OUTPUTDATA, response);
  return static_cast<DWORD>(stored);
}
