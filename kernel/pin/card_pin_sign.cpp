// Card signing and deciphering: DoSignFile and DecipherData, the reuse of a verified PIN, the
// card-OS jobs and the built-in command sets, and the count-down of a PIN's uses.
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/module_job_ids.h"
#include "core/config/options_interface.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_entry.h"
#include "kernel/pin/card_pin.h"
#include "kernel/pin/card_pin_hooks.h"
#include "kernel/pin/internal/card_pin_steps.h"
#include "platform/contract/card_commands.h"
#include "platform/contract/card_ids.h"

using namespace qem::cardpin;
namespace opt = qem::options;

namespace {

constexpr char kSignatureApplicationPath[] = "00A4040C07D2760000030102;";
constexpr DWORD kOtherSignatureScope = 0x08000000u;
constexpr WORD kNonRepudiation = 0x40;
constexpr WORD kDigitalSignature = 0x80;
constexpr int kMaxPinAttempts = 16;

// Whether the PIN is one of the key's ";"-separated PIN names, compared whole: a part of
// another name ("PIN;" in "QES-PIN;") would let the wrong PIN release the key.
bool Belongs(const CqemPinEntry& pin, const CqemCardKeyEntry& key) {
  std::string_view name(pin.m_strName.GetText(), pin.m_strName.GetLength());
  while (!name.empty() && name.back() == ';') name.remove_suffix(1);
  if (name.empty()) return false;
  std::string_view list(key.m_strFirstUsePins.GetText(), key.m_strFirstUsePins.GetLength());
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    if (list.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}
bool IsGlobal(const CqemPinEntry& pin) {
  return pin.m_strCardReference.GetLength() > 0 && pin.m_strCardReference.GetText()[0] == '0';
}
bool AnyVerified(const CqemCardEntry& card) {
  for (DWORD i = 0; i < card.m_pins.GetCount(); ++i)
    if (card.m_pins.GetAt(i)->m_lStatus == QEM_S_OK) return true;
  return false;
}
LONG AuthKind(Scope scope, const JobIdentity& who) {
  if (scope == kQualified) return 0;
  if (scope == kOther) return who.jobId == qem::data_jobs::QEMJOB_JOB_SIGNDIGEST_AUTH ? 3 : 1;
  return 2;
}
DWORD ModeOf(DWORD option) {
  DWORD mode = 0;
  if (!CqemSucceeded(CqemKernelPinOptions().GetDword(option, mode))) mode = 0;
  return mode;
}
bool SeveralSteps() {
  bool several = false;
  return CqemSucceeded(CqemKernelPinOptions().GetBool(opt::kOpenCardForSeveralSteps, several)) &&
         several;
}

// The first belonging verified entry decides (modes 1 and 2 and the XML signature walk).
// Returns true when an entry decided; mustVerify and resets as the rules say.
bool Walk(CqemCardEntry& card, const CqemCardKeyEntry& key, Scope scope, const JobIdentity& who,
          bool resetOthers, bool resetAfter, bool resetDeciding, bool& mustVerify) {
  CqemPinList& pins = card.m_pins;
  for (DWORD i = 0; i < pins.GetCount(); ++i) {
    CqemPinEntry& pin = *pins.GetAt(i);
    if (!Belongs(pin, key)) {
      if (resetOthers) pin.Reset();
      continue;
    }
    if (pin.m_lStatus != QEM_S_OK) continue;
    bool wasReset = false;
    if (pin.m_lRemainingUses[scope] != 0 && pin.m_dwTimeLimits[scope] != 0) {
      if (pin.HasAuthorisation(AuthKind(scope, who), who.caller.GetText(), who.session.GetText()) != QEM_S_OK)
        mustVerify = true;
    } else if (resetDeciding) {
      pin.Reset();
      wasReset = true;
    }
    for (DWORD j = i + 1; j < pins.GetCount(); ++j) {
      CqemPinEntry& later = *pins.GetAt(j);
      if (resetAfter == true && (scope == kDecryption || !IsGlobal(later))) later.Reset();
    }
    return !wasReset;
  }
  return false;
}

void ResetLocal(CqemCardEntry& card) {
  for (DWORD i = 0; i < card.m_pins.GetCount(); ++i)
    if (!IsGlobal(*card.m_pins.GetAt(i))) card.m_pins.GetAt(i)->Reset();
}

// The first belonging verified entry, when usable for the scope without a new entry.
CqemPinEntry* UsablePin(CqemCardEntry& card, const CqemCardKeyEntry& key, Scope scope) {
  for (DWORD i = 0; i < card.m_pins.GetCount(); ++i) {
    CqemPinEntry& pin = *card.m_pins.GetAt(i);
    if (!Belongs(pin, key) || pin.m_lStatus != QEM_S_OK) continue;
    return pin.m_bVerifiedFor[scope] || pin.m_lRemainingUses[scope] == -1 ? &pin : nullptr;
  }
  return nullptr;
}

CqemString CertificateBase64(const CqemCardKeyEntry& key) {
  CqemString der, b64;
  const CqemString& image = key.m_certificate.m_der;
  static_cast<void>(b64.Base64Encode(image));
  static_cast<void>(der);
  return b64;
}

void PinMessages(DWORD result, const std::string& caption) {
  if (result == QEM_E_SC_WRONG_PIN) Box(Text(4854, "PIN"), caption);
  else if (result == QEM_E_SC_CONDITIONS) Box(Text(4835, "PIN"), caption);
  else if (result == QEM_E_SC_BLOCKED) Box(Text(4854, "PIN") + " " + Text(4841), caption);
}

// A card-OS job's failure: the card's answer about its PIN, or, when the module failed on the way
// to the card (pulled, its reader or the card service gone, no response came), told as the
// built-in commands tell it.
void CardOsMessages(DWORD result, const CqemCardEntry& card, const std::string& caption) {
  PinMessages(result, caption);
  if (!CqemSucceeded(result) && result != QEM_E_CANCELLED && result != QEM_E_SC_WRONG_PIN &&
      result != QEM_E_SC_CONDITIONS && result != QEM_E_SC_BLOCKED &&
      !card.m_pTokenEntry->m_strLastResponse.GetLength())
    CardFailureBox(&card, caption);
}

// The built-in signature step after the selection commands. Returns the command to send, or
// false (nothing more may be sent) with the step's result in result.
bool BuildSignature(CqemTokenEntry& token, const CqemCardKeyEntry& key, const CqemString& data,
                    DWORD& result, Bytes& command) {
  const std::string method(key.m_strKind2Text.GetText(), key.m_strKind2Text.GetLength());
  const DWORD n = data.GetLength();
  Bytes response;
  unsigned sw = 0;
  auto send = [&](std::initializer_list<BYTE> apdu) {
    Bytes a;
    a.Add(apdu);
    const DWORD status = Send(token, a, 256, response, sw);
    return status == QEM_S_OK && sw != 0;
  };
  auto environment = [&](bool demand90) {
    const DWORD status = token.TransmitList(key.m_apdus2);
    if (!CqemSucceeded(status)) {
      if (demand90) result = 0;
      return !demand90;
    }
    result = status;
    return true;
  };
  auto pkcs1Block = [&]() {
    // 00 2A 84 80 80, a 128-byte block 00 01 FF..FF 00 D, Le 80.
    if (n + 3 + 8 > 128) return false;
    command.Add({0x00, 0x2A, 0x84, 0x80, 0x80, 0x00, 0x01});
    command.insert(command.end(), 128 - 3 - n, 0xFF);
    command.push_back(0x00);
    command.Add(data);
    command.push_back(0x80);
    return true;
  };
  auto put = [&](const std::vector<BYTE>& built) {
    command.Add(built.data(), built.size());
    return true;
  };
  // The header, Lc, the data and Le 00, and PSO: COMPUTE DIGITAL SIGNATURE so: the short
  // commands the card-OS modules build too.
  auto plainTail = [&](std::vector<BYTE> header) {
    return n <= 255 && put(qem::card::WithLe(std::move(header), data.GetData(), n));
  };
  auto psoSign = [&]() { return n <= 255 && put(qem::card::PsoSign(data.GetData(), n)); };
  command.clear();
  if (method.empty() || method == "0") {
    if (!key.m_apdus2.IsEmpty() && !environment(false)) return false;
    if (!key.m_strText2.IsEmpty()) {
      Bytes header;
      if (!FromHexText(key.m_strText2, header)) return result = 0, false;
      if (!plainTail({header.begin(), header.end()})) return result = 0, false;
    } else if (method.empty() || !psoSign()) {
      return result = 0, false;
    }
    return true;
  }
  if (method == "1" || method == "2") {
    if (!key.m_apdus2.IsEmpty()) {
      if (!environment(true)) return false;
    } else {
      const BYTE ref = method == "1" ? 0x81 : 0x82;
      const bool ok = send({0x00, 0x22, 0xC1, 0xB8, 0x06, 0x80, 0x01, 0x10, 0x84, 0x01, ref});
      if (method == "2" && !(ok && Is90(sw))) return result = 0, false;
    }
    if (!pkcs1Block()) return result = 0, false;
    return true;
  }
  if (method == "4") {
    if (!(send({0x00, 0x22, 0xC1, 0xB8, 0x06, 0x80, 0x01, 0x10, 0x84, 0x01, 0x82}) && Is90(sw)))
      return result = 0, false;
    if (!plainTail({0x00, 0x2A, 0x84, 0x80})) return result = 0, false;
    return true;
  }
  if (method == "5" || method == "6") {
    if (!key.m_apdus2.IsEmpty()) {
      if (!environment(true)) return false;
    } else if (method == "5") {
      send({0x00, 0x22, 0x41, 0xB6, 0x05, 0x83, 0x03, 0x80, 0x50, 0x00});
    } else {
      send({0x00, 0x22, 0x41, 0xA4, 0x05, 0x83, 0x03, 0x80, 0x51, 0x00});
    }
    if (!(method == "5" ? psoSign() : plainTail({0x00, 0x88, 0x00, 0x00})))
      return result = 0, false;
    return true;
  }
  if (method == "CM4_1" || method == "CM4_4") {
    if (n + 94 > 255 || n + 3 + 8 > 128) return result = 0, false;
    const BYTE p2 = method == "CM4_1" ? 0x01 : 0x04;
    if (!(send({0x00, 0x22, 0x03, p2, 0x00}) && Is90(sw))) return result = 0, false;
    command.Add({0x00, 0x2A, 0x80, 0x86, static_cast<BYTE>(n + 94), 0x00, 0x00, 0x01});
    command.insert(command.end(), 90, 0xFF);
    command.push_back(0x00);
    command.Add(data);
    command.push_back(0xFF);
    return true;
  }
  if (method == "SECCOS") {
    if (n != 35) return result = 0, false;
    if (!key.m_apdus2.IsEmpty()) static_cast<void>(token.TransmitList(key.m_apdus2));
    Bytes hash;
    hash.Add({0x00, 0x2A, 0x90, 0xA0, 0x16, 0x90, 0x14});
    hash.Add(data.GetData() + 15, 20);
    if (!(Send(token, hash, 256, response, sw) == QEM_S_OK && Is90(sw))) return result = 0, false;
    static_cast<void>(put(qem::card::PsoSignHashed()));
    return true;
  }
  result = 0;  // no command is defined for another method
  return false;
}

bool BuildDecipher(CqemTokenEntry& token, const CqemCardKeyEntry& key, const CqemString& data,
                   DWORD& result, Bytes& command) {
  const std::string method(key.m_strKind3Text.GetText(), key.m_strKind3Text.GetLength());
  const DWORD n = data.GetLength();
  Bytes response, header;
  unsigned sw = 0;
  auto mse = [&](std::initializer_list<BYTE> apdu) {
    Bytes a;
    a.Add(apdu);
    return Send(token, a, 256, response, sw) == QEM_S_OK && Is90(sw);
  };
  auto environment = [&]() {
    if (key.m_apdus3.IsEmpty()) return true;
    const DWORD status = token.TransmitList(key.m_apdus3);
    if (!CqemSucceeded(status)) return false;
    result = status;
    return true;
  };
  auto tail = [&](bool indicator, BYTE padding) {
    if (n + (indicator ? 1 : 0) > 255) return false;
    command.push_back(static_cast<BYTE>(n + (indicator ? 1 : 0)));
    if (indicator) command.push_back(padding);
    command.Add(data);
    command.push_back(0x00);
    return true;
  };
  command.clear();
  if (method.empty()) {
    if (!environment() || key.m_strPsoHeader.IsEmpty() || !FromHexText(key.m_strPsoHeader, header))
      return result = 0, false;
    command.Add(header.data(), header.size());
    return tail(true, 0x00) || (result = 0, false);
  }
  if (method == "0") {
    if (!environment()) return result = 0, false;
    if (!key.m_strPsoHeader.IsEmpty()) {
      if (!FromHexText(key.m_strPsoHeader, header)) return result = 0, false;
      command.Add(header.data(), header.size());
      return tail(false, 0) || (result = 0, false);
    }
    command.Add({0x00, 0x2A, 0x80, 0x86});
    return tail(true, 0x00) || (result = 0, false);
  }
  if (method == "1" || method == "2" || method == "4") {
    const BYTE ref = method == "1" ? 0x81 : 0x82;
    if (!mse({0x00, 0x22, 0xC1, 0xB8, 0x06, 0x80, 0x01, 0x10, 0x84, 0x01, ref})) return result = 0, false;
    if (method == "2") {
      if (n + 3 + 8 > 128) return result = 0, false;
      command.Add({0x00, 0x2A, 0x84, 0x80, 0x80, 0x00, 0x01});
      command.insert(command.end(), 128 - 3 - n, 0xFF);
      command.push_back(0x00);
      command.Add(data);
      command.push_back(0x80);
      return true;
    }
    command.Add(method == "1" ? std::initializer_list<BYTE>{0x00, 0x2A, 0x80, 0x84}
                              : std::initializer_list<BYTE>{0x00, 0x2A, 0x84, 0x80});
    return tail(false, 0) || (result = 0, false);
  }
  if (method == "6") {
    if (!mse({0x00, 0x22, 0x41, 0xB8, 0x05, 0x83, 0x03, 0x80, 0x51, 0x00})) return result = 0, false;
    command.Add({0x00, 0x2A, 0x80, 0x86});
    return tail(true, 0x00) || (result = 0, false);
  }
  if (method == "PI1") {
    if (!environment()) return result = 0, false;
    command.Add({0x00, 0x2A, 0x80, 0x86});
    return tail(true, 0x81) || (result = 0, false);
  }
  result = 0;
  return false;
}

}  // namespace

DWORD CqemCardPin::DoSignFile(CqemWrapIqemJob* job, CqemCardEntry* card, CqemCardKeyEntry* key,
                              const CqemString& data, CqemString& signature) {
  signature.Free();
  if (KernelStopping()) return QEM_E_FAILURE;
  const JobIdentity who = IdentityOf(job);
  const std::string caption = CaptionOf(job);
  if (!key || !card || !card->m_pTokenEntry) return 0;

  Scope scope;
  if (key->m_strSelectPath.StartsWithNoCase(kSignatureApplicationPath) > 0 &&
      (m_dwFlags & kOtherSignatureScope)) {
    scope = kOther;
  } else if (key->m_certificate.HasKeyUsage(kNonRepudiation, 1) == QEM_S_OK) {
    scope = kQualified;
  } else if (key->m_certificate.HasKeyUsage(kDigitalSignature, 1) == QEM_S_OK) {
    scope = kOther;
  } else {
    Box(TextOr(9705, "Das Zertifikat ist nicht für Signaturen verwendbar!"));
    return QEM_E_NOT_INITIALIZED;
  }
  CqemTokenEntry& token = *card->m_pTokenEntry;
  const DWORD opened = CqemReaderMutex::Acquire(token, 2);
  if (!CqemSucceeded(opened)) {
    // The card could not be reached: the card service, the reader or the card says why.
    CardFailureBox(card, caption);
    return opened;
  }

  // Whether a PIN must be entered now.
  bool mustVerify = false;
  const bool xml = CqemKernel().m_bXmlSigning != 0;
  if (SeveralSteps()) {
    const DWORD mode = ModeOf(scope == kQualified ? opt::kPinModeQualified : opt::kPinModeOther);
    if (!xml && mode == 0) {
      mustVerify = true;
      ResetLocal(*card);
    } else if (!xml && mode == 1) {
      Walk(*card, *key, scope, who, true, true, true, mustVerify);
    } else if (xml || mode == 2) {
      if (!Walk(*card, *key, scope, who, false, true, true, mustVerify)) ResetLocal(*card);
    }
  } else if (!xml) {
    card->m_pins.ResetAll();
  }

  CqemPinEntry* used = nullptr;
  // A wrong PIN asks again; the count bounds a module that fails every status query, which
  // would otherwise ask for ever without any dialog.
  for (int attempt = 0;; ++attempt) {
    if (!mustVerify && (used = UsablePin(*card, *key, scope)) != nullptr) break;
    CqemPinEntry* verified = nullptr;
    CqemCardPin pinOp;
    const DWORD r = pinOp.VerifyPin(job, card, 1005, key, &verified,
                                    scope == kQualified ? 0x80000000u : 0x40000000u);
    if (CqemSucceeded(r)) mustVerify = false;
    if (r == QEM_S_OK) {
      used = verified;
      break;
    }
    if (r == QEM_E_CANCELLED || r == QEM_E_TIMEOUT || r == QEM_E_SC_CONDITIONS || r == QEM_E_EXCEPTION ||
        r == QEM_E_FAILURE || attempt >= kMaxPinAttempts) {
      Log("< DoSignFile::unable to process, dwResult == 0x", r);
      if (token.m_dwLockCount) CloseSession(token);
      return r;
    }
  }

  DWORD result = 0;
  CardOsJob os(*card, QEMJOB_JOB_SIGN);
  if (os.IsOpen()) {
    os.Number(QEMJOB_NP_TOKEN_HANDLE, static_cast<LONG>(token.Token()));
    os.Text(QEMJOB_NP_TOKEN_PROVIDER, key->m_strProviderName);
    os.Text(QEMJOB_NP_TOKEN_CONTAINER, key->m_strContainerName);
    os.Text(QEMJOB_NP_TOKEN_CERTIFICATE, CertificateBase64(*key));
    os.Text(QEMJOB_NP_SIGN_MODE, key->m_strKind2Text);
    os.Text(QEMJOB_NP_PRECOMMANDS, key->m_apdus1.Text());
    os.Text(QEMJOB_NP_SIGN_PRECOMMANDS, key->m_apdus2.Text());
    os.Text(QEMJOB_NP_SIGN_COMMAND, key->m_strText2);
    os.Number(kQemKeyDigestItem, key->m_lDefaultDigest);
    os.Text(QEMJOB_NP_KEY_ALGPADDING, key->m_strSignatureScheme);
    CqemString item;
    if (job && job->GetString(QEMJOB_NP_ALGDIGEST, item) == QEM_S_OK)
      os.Text(QEMJOB_NP_ALGDIGEST, item);
    if (job && job->GetString(QEMJOB_NP_ALGSIGNATURE, item) == QEM_S_OK)
      os.Text(QEMJOB_NP_ALGSIGNATURE, item);
    CqemString input;
    static_cast<void>(input.Base64Encode(data));
    os.Text(QEMJOB_NP_INPUTDATA, input);
    LONG answer = 0;
    const DWORD status = os.Run(answer);
    if (CqemIsErrorCode(status)) {
      result = status;
    } else if (answer < 1) {
      result = static_cast<DWORD>(answer);
    } else {
      CqemString output;
      if (os.GetText(QEMJOB_NP_OUTPUTDATA, output)) {
        const DWORD decoded = signature.Base64Decode(output);
        result = decoded == 1 && signature.GetLength() ? QEM_S_OK : decoded;
      }
    }
    CardOsMessages(result, *card, caption);
  } else {
    DWORD step = os.SetJobResult();
    if (!key->m_apdus1.IsEmpty()) step = token.TransmitList(key->m_apdus1);
    Bytes command, response;
    if (CqemSucceeded(step) || key->m_apdus1.IsEmpty()) {
      DWORD methodResult = step;
      if (!CqemSucceeded(step)) methodResult = QEM_S_OK;  // no module: the built-in set runs
      if (BuildSignature(token, *key, data, methodResult, command) &&
          CqemSucceeded(methodResult)) {
        unsigned sw = 0;
        const DWORD sent = Send(token, command, 1026, response, sw);
        if (sent == QEM_S_OK && Is90(sw)) {
          static_cast<void>(signature.SetBytes(response.data(), static_cast<DWORD>(response.size())));
          result = QEM_S_OK;
        } else {
          CardFailureBox(card, caption);
          result = QEM_E_EXCEPTION;
        }
      }
    }
  }

  // Count the use.
  bool closed = false;
  if (used && used->m_lStatus == QEM_S_OK) {
    used->m_bVerifiedFor[scope] = 1;
    LONG& remaining = used->m_lRemainingUses[scope];
    if (remaining != -1 && remaining != 0) {
      if (--remaining == 0) {
        used->Reset();
        if (!AnyVerified(*card)) {
          CloseSession(token);
          closed = true;
        } else if (scope == kQualified) {
          Bytes selectMf, ignored;
          selectMf.Add({0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00, 0x00});
          unsigned sw = 0;
          static_cast<void>(Send(token, selectMf, 256, ignored, sw));
        }
      }
    }
  }
  if (!closed) DropLevel(token);
  if (result != QEM_S_OK) Log("< DoSignFile::unable to process, dwResult == 0x", result);
  return result;
}

DWORD CqemCardPin::DecipherData(CqemWrapIqemJob* job, CqemCardEntry* card, CqemCardKeyEntry* key,
                                const CqemString& data, CqemString& plain) {
  if (KernelStopping()) return QEM_E_FAILURE;
  if (!job) return QEM_E_NULL_POINTER;
  plain.Free();
  const std::string caption = CaptionOf(job);
  if (!key || !card || !card->m_pTokenEntry) return 0;
  CqemTokenEntry& token = *card->m_pTokenEntry;
  const DWORD opened = CqemReaderMutex::Acquire(token, 2);
  if (!CqemSucceeded(opened)) {
    CardFailureBox(card, caption);
    return opened;
  }
  const JobIdentity who = IdentityOf(job);

  bool mustVerify = false;
  const DWORD mode = SeveralSteps() ? ModeOf(opt::kPinModeDecryption) : 0;
  if (!SeveralSteps() || mode == 0) {
    card->m_pins.ResetAll();
  } else if (mode == 1 || mode == 2) {
    if (!Walk(*card, *key, kDecryption, who, false, mode == 1, mode == 1, mustVerify))
      card->m_pins.ResetAll();
  }

  for (int attempt = 0;; ++attempt) {
    if (!mustVerify && UsablePin(*card, *key, kDecryption)) break;
    CqemPinEntry* verified = nullptr;
    CqemCardPin pinOp;
    const DWORD r = pinOp.VerifyPin(job, card, 1005, key, &verified, 0);
    if (CqemSucceeded(r)) mustVerify = false;
    if (r == QEM_S_OK) break;
    if (r == QEM_E_CANCELLED || r == QEM_E_TIMEOUT || r == QEM_E_SC_CONDITIONS || r == QEM_E_EXCEPTION ||
        r == QEM_E_FAILURE || attempt >= kMaxPinAttempts) {
      if (token.m_dwLockCount) CloseSession(token);
      return 0;
    }
  }

  DWORD result = 0;
  CardOsJob os(*card, QEMJOB_JOB_DECIPHER);
  if (os.IsOpen()) {
    os.Number(QEMJOB_NP_TOKEN_HANDLE, static_cast<LONG>(token.Token()));
    os.Text(QEMJOB_NP_TOKEN_PROVIDER, key->m_strProviderName);
    os.Text(QEMJOB_NP_TOKEN_CONTAINER, key->m_strContainerName);
    os.Text(QEMJOB_NP_TOKEN_CERTIFICATE, CertificateBase64(*key));
    os.Text(QEMJOB_NP_DECIPHER_MODE, key->m_strKind3Text);
    os.Text(QEMJOB_NP_PRECOMMANDS, key->m_apdus1.Text());
    os.Text(QEMJOB_NP_DECIPHER_PRECOMMANDS, key->m_apdus3.Text());
    os.Text(QEMJOB_NP_DECIPHER_COMMAND, key->m_strPsoHeader);
    CqemString input;
    static_cast<void>(input.Base64Encode(data));
    os.Text(QEMJOB_NP_INPUTDATA, input);
    LONG answer = 0;
    const DWORD status = os.Run(answer);
    if (CqemIsErrorCode(status)) {
      result = status;
    } else if (answer < 1) {
      result = static_cast<DWORD>(answer);
    } else {
      CqemString output;
      if (os.GetText(QEMJOB_NP_OUTPUTDATA, output)) {
        const DWORD decoded = plain.Base64Decode(output);
        result = decoded == 1 && plain.GetLength() ? QEM_S_OK : decoded;
      }
    }
    CardOsMessages(result, *card, caption);
  } else {
    DWORD step = os.SetJobResult();
    if (!key->m_apdus1.IsEmpty()) step = token.TransmitList(key->m_apdus1);
    if (CqemSucceeded(step) || key->m_apdus1.IsEmpty()) {
      DWORD methodResult = CqemSucceeded(step) ? step : QEM_S_OK;
      Bytes command, response;
      if (BuildDecipher(token, *key, data, methodResult, command) &&
          CqemSucceeded(methodResult)) {
        unsigned sw = 0;
        const DWORD sent = Send(token, command, 256, response, sw);
        if (sent != QEM_S_OK) {
          CardFailureBox(card, caption);
          result = QEM_E_EXCEPTION;
        } else if (Is90(sw)) {
          static_cast<void>(plain.SetBytes(response.data(), static_cast<DWORD>(response.size())));
          result = QEM_S_OK;
        }
      }
    }
  }

  // Count the use on every verified PIN entry of the card.
  bool close = false;
  for (DWORD i = 0; i < card->m_pins.GetCount(); ++i) {
    CqemPinEntry& pin = *card->m_pins.GetAt(i);
    if (pin.m_lStatus != QEM_S_OK) continue;
    pin.m_bVerifiedFor[kDecryption] = 1;
    LONG& remaining = pin.m_lRemainingUses[kDecryption];
    if (remaining != -1 && remaining != 0 && --remaining == 0) close = true;
  }
  if (close) CloseSession(token);
  else DropLevel(token);
  return result;
}
