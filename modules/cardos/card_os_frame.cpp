// The card-OS module frame: exports, job record, token interface, PIN block, status words,
// serial number.
#include "modules/cardos/card_os_frame.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module_token.h"
#include "core/crypto/crypto_provider.h"
#include "modules/cardos/card_os_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"

namespace {

constexpr DWORD kResponseCapacity = 256;

// One set per loaded module (each module links its own copy of this library).
std::atomic<LONG> g_initialised{0};
std::atomic<DWORD> g_hostJobInterface{0};
std::atomic<DWORD> g_tokenInterface{0};

void Wipe(std::string& text) noexcept {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

bool Initialised() { return g_initialised.load() > 0; }

// The 32 bits of a number: ids above 0x7FFFFFFF come as negative VT_I4 as often as VT_UI4.
bool ToUi4(const VARIANT& value, DWORD& out) {
  if (value.vt == VT_I4 || value.vt == VT_UI4 || value.vt == VT_INT || value.vt == VT_UINT) {
    out = value.ulVal;
    return true;
  }
  VARIANT converted;
  VariantInit(&converted);
  if (VariantChangeType(&converted, &value, 0, VT_UI4) == S_OK) {
    out = converted.ulVal;
    return true;
  }
  if (VariantChangeType(&converted, &value, 0, VT_I4) != S_OK) return false;
  out = static_cast<DWORD>(converted.lVal);
  return true;
}

// The value's 32 bits, its type not checked.
LONG NumberOf(const VARIANT& value) { return value.lVal; }

std::string TextOf(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
}

bool BytesOf(const VARIANT& value, std::vector<BYTE>& out) {
  if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray) return false;
  LONG low = 0, high = -1;
  if (SafeArrayGetLBound(value.parray, 1, &low) != S_OK ||
      SafeArrayGetUBound(value.parray, 1, &high) != S_OK)
    return false;
  void* data = nullptr;
  if (SafeArrayAccessData(value.parray, &data) != S_OK) return false;
  const auto* bytes = static_cast<const BYTE*>(data);
  out.assign(bytes, bytes + (high >= low ? high - low + 1 : 0));
  SafeArrayUnaccessData(value.parray);
  return true;
}

void AnswerText(VARIANT* out, const std::string& text) {
  VariantClear(out);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::shared_ptr<CqemCardOsJob> FindJob(const CqemCardOsModule& module, LONG handle) {
  if (handle == 0) return nullptr;
  auto job = platform::HandleGet<CqemCardOsJob>(static_cast<DWORD>(handle));
  return job && job->m_pModule == &module ? job : nullptr;
}

LONG MatchAtr(const CqemCardOsModule& module, const VARIANT& value) {
  std::vector<BYTE> atr;
  if (!BytesOf(value, atr)) return static_cast<LONG>(QEM_E_INVALID_PARAMETER);
  if (module.anyAtr) return static_cast<LONG>(QEM_S_OK);
  return qemMatchAtr(atr.data(), static_cast<DWORD>(atr.size()), module.atrs, module.atrCount);
}

DWORD BindHost(const VARIANT& key, const VARIANT& value) {
  DWORD token = 0;
  if (!ToUi4(value, token)) return QEM_E_INVALID_PARAMETER;
  g_hostJobInterface = token;
  CqemModule* host = CqemFindModule(token);
  if (host && host->m_bLoaded && host->GetData) {
    VARIANT out;
    VariantInit(&out);
    LONG status = 0;
    const DWORD rc = host->GetData(static_cast<LONG>(QEMJOB_NP_HOST_TOKENINTERFACE), key,
                                   kQemHostCallFlag, &out, &status);
    if (CqemHostAnswered(rc, status)) g_tokenInterface = out.ulVal;
    VariantClear(&out);
  }
  return QEM_S_OK;
}

DWORD SetModuleData(const CqemCardOsModule& module, const VARIANT& vKey, const VARIANT& vValue) {
  DWORD id = 0;
  if (!ToUi4(vKey, id)) return QEM_E_INVALID_PARAMETER;
  if (id == QEMJOB_NP_SC_ATR) return static_cast<DWORD>(MatchAtr(module, vValue));
  if (id == QEMJOB_NP_HOST_INTERFACE) return BindHost(vKey, vValue);
  if (id == QEMJOB_NP_TOKEN_HANDLE && module.recognise) {
    DWORD token = 0;
    if (!ToUi4(vValue, token)) return QEM_E_INVALID_PARAMETER;
    CqemCardChannel channel(qem::cardos::TokenInterface(), token);
    return module.recognise(channel);
  }
  return QEM_E_NOT_SUPPORTED;
}

DWORD SetJobData(const CqemCardOsModule& module, CqemCardOsJob& job, DWORD id,
                 const VARIANT& value) {
  std::string* text = nullptr;
  if (module.largeRecord) {
    switch (id) {
      case 0x80001480u: job.m_lPinField[0] = NumberOf(value); return QEM_S_OK;
      case QEMJOB_NP_PIN_LENGTH: job.m_lPinField[1] = NumberOf(value); return QEM_S_OK;
      case 0x800014A0u: job.m_lPinField[2] = NumberOf(value); return QEM_S_OK;
      case QEMJOB_NP_PIN_PADDING: job.m_lPinPadding = NumberOf(value); return QEM_S_OK;
      case kQemKeyDigestItem:
        job.m_lKeyDigest = NumberOf(value);
        return QEM_S_OK;
      case QEMJOB_NP_KEY_ALGPADDING: job.m_keyPadding = TextOf(value); return QEM_S_OK;
      case QEMJOB_NP_ALGDIGEST: job.m_digestAlgorithm = TextOf(value); return QEM_S_OK;
      case QEMJOB_NP_ALGSIGNATURE:
        job.m_padding = TextOf(value);
        return QEM_S_OK;
      case QEMJOB_NP_TOKEN_CONTAINER: return QEM_E_NOT_SUPPORTED;
      default: break;
    }
  }
  switch (id) {
    case QEMJOB_NP_TOKEN_HANDLE:
      job.m_dwToken = static_cast<DWORD>(NumberOf(value));
      return QEM_S_OK;
    case QEMJOB_NP_PIN_FORMAT: job.m_lPinFormat = NumberOf(value); return QEM_S_OK;
    case QEMJOB_NP_PUK_FORMAT:
      job.m_lNumber = NumberOf(value);
      return QEM_S_OK;
    case QEMJOB_NP_INPUTDATA: text = &job.m_input; break;
    case QEMJOB_NP_TOKEN_CONTAINER: text = &job.m_container; break;
    case QEMJOB_NP_SIGN_MODE: text = &job.m_signMode; break;
    case QEMJOB_NP_DECIPHER_MODE: text = &job.m_decipherMode; break;
    case QEMJOB_NP_SIGN_COMMAND: text = &job.m_signCommand; break;
    case QEMJOB_NP_DECIPHER_COMMAND: text = &job.m_decipherCommand; break;
    case QEMJOB_NP_PIN_REFERENCE: text = &job.m_pinReference; break;
    case QEMJOB_NP_PIN: text = &job.m_pin; break;
    case QEMJOB_NP_NEWPIN: text = &job.m_newPin; break;
    case QEMJOB_NP_PUK_REFERENCE:
      text = &job.m_text;
      break;
    case QEMJOB_NP_SIGN_PRECOMMANDS: text = &job.m_signPreCommands; break;
    case QEMJOB_NP_DECIPHER_PRECOMMANDS: text = &job.m_decipherPreCommands; break;
    case QEMJOB_NP_PRECOMMANDS: text = &job.m_preCommands; break;
    case QEMJOB_NP_TOKEN_CERTIFICATE: job.m_certificate = qem::cardos::BytesOfBase64(TextOf(value)); return QEM_S_OK;
    case QEMJOB_NP_SC_ATR:
      static_cast<void>(MatchAtr(module, value));
      return QEM_S_OK;
    default: return QEM_E_NOT_SUPPORTED;
  }
  if (text == &job.m_pin || text == &job.m_newPin) Wipe(*text);
  *text = TextOf(value);
  return QEM_S_OK;
}

}  // namespace

CqemCardOsJob::~CqemCardOsJob() {
  Wipe(m_pin);
  Wipe(m_newPin);
}

namespace qem::cardos {

CqemModule* TokenInterface() { return CqemFindModule(g_tokenInterface.load()); }

DWORD Initialize(const CqemCardOsModule& module, tagSqemModuleInfo* pInfo) {
  if (!pInfo) return QEM_E_NULL_POINTER;
  if (pInfo->cbSize < sizeof(tagSqemModuleInfo)) return QEM_E_INVALID_PARAMETER;
  pInfo->dwOrder = module.order;
  if (module.onInitialize) module.onInitialize();
  g_initialised = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

DWORD SetJob(const CqemCardOsModule& module, VARIANT vJob, LONG* plJob, LONG* plResult) {
  if (!Initialised()) return QEM_E_NOT_INITIALIZED;
  if (!plJob || !plResult) return QEM_E_NULL_POINTER;
  return qem::Guard(__func__, [&]() -> DWORD {
    DWORD type = 0;
    if (!ToUi4(vJob, type)) return QEM_E_INVALID_PARAMETER;
    if (std::find(module.jobTypes, module.jobTypes + module.jobTypeCount, type) ==
        module.jobTypes + module.jobTypeCount)
      return QEM_E_NOT_SUPPORTED;
    auto job = std::make_shared<CqemCardOsJob>();
    job->m_pModule = &module;
    job->m_dwType = type;
    *plJob = static_cast<LONG>(platform::HandleInsert(std::move(job)));
    *plResult = static_cast<LONG>(QEM_S_OK);
    return QEM_S_OK;
  });
}

DWORD DoJob(const CqemCardOsModule& module, LONG lJob, LONG* plResult) {
  if (!Initialised()) return QEM_E_NOT_INITIALIZED;
  if (!plResult) return module.nullStatusResult;
  *plResult = 0;
  return qem::Guard(__func__, [&]() -> DWORD {
    const auto job = FindJob(module, lJob);
    if (!job) return QEM_E_INVALID_PARAMETER;
    CqemCardChannel channel(TokenInterface(), job->m_dwToken);
    return module.run(*job, channel, plResult);
  });
}

DWORD CloseJob(const CqemCardOsModule& module, LONG lJob) {
  if (!Initialised()) return QEM_E_NOT_INITIALIZED;
  return qem::Guard(__func__, [&]() -> DWORD {
    if (!FindJob(module, lJob)) return static_cast<DWORD>(-1);
    platform::HandleErase(static_cast<DWORD>(lJob));
    return 1;
  });
}

DWORD SetData(const CqemCardOsModule& module, LONG lJob, const VARIANT& vKey,
              const VARIANT& vValue) {
  if (!Initialised()) return QEM_E_NOT_INITIALIZED;
  return qem::Guard(__func__, [&]() -> DWORD {
    if (lJob == 0) return SetModuleData(module, vKey, vValue);
    const auto job = FindJob(module, lJob);
    if (!job) return QEM_E_BAD_HANDLE;
    DWORD id = 0;
    if (!ToUi4(vKey, id)) return QEM_E_INVALID_PARAMETER;
    return SetJobData(module, *job, id, vValue);
  });
}

DWORD GetData(const CqemCardOsModule& module, LONG lJob, const VARIANT& vKey, LONG lFlags,
              VARIANT* pvValue, LONG* plResult) {
  if (!Initialised()) return QEM_E_NOT_INITIALIZED;
  if (!pvValue || !plResult) return QEM_E_NULL_POINTER;
  *plResult = 0;
  bool answered = false;
  const DWORD rc = qem::Guard(__func__, [&]() -> DWORD {
    if (lJob == 0) {
      DWORD id = 0;
      if (!ToUi4(vKey, id)) return QEM_E_INVALID_PARAMETER;
      if (id != QEMJOB_NP_MODULE_NAME && id != QEMJOB_NP_MODULE_INFO) return QEM_E_NOT_SUPPORTED;
      AnswerText(pvValue, id == QEMJOB_NP_MODULE_NAME ? module.fileName : module.description);
      *plResult = static_cast<LONG>(QEM_S_OK);
      answered = true;
      return 0;
    }
    if (lFlags & kQemHostCallFlag) {
      if (module.hostQuery && static_cast<DWORD>(lJob) != QEMJOB_NP_SC_NAME) {
        CqemCardChannel channel(TokenInterface(), static_cast<DWORD>(vKey.lVal));
        std::string text;
        if (!module.hostQuery(static_cast<DWORD>(lJob), channel, text))
          return QEM_E_INVALID_PARAMETER;
        if (text.empty()) return 0;  // nothing to answer: no value
        AnswerText(pvValue, text);
        return QEM_S_OK;
      }
      if (static_cast<DWORD>(lJob) != QEMJOB_NP_SC_NAME) return QEM_E_INVALID_PARAMETER;
      CqemCardChannel channel(TokenInterface(), static_cast<DWORD>(vKey.lVal));
      const std::string serial =
          module.serial ? module.serial(channel) : ReadSerialNumber(channel);
      if (serial.empty()) return module.serialMissingFails ? QEM_E_EXCEPTION : 0;
      AnswerText(pvValue, serial);
      return QEM_S_OK;
    }
    const auto job = FindJob(module, lJob);
    if (!job) return QEM_E_BAD_HANDLE;
    DWORD id = 0;
    if (!ToUi4(vKey, id) || id != QEMJOB_NP_OUTPUTDATA) return 0;
    if (job->m_output.empty()) {
      VariantClear(pvValue);
      pvValue->vt = VT_BSTR;
      pvValue->bstrVal = nullptr;
    } else {
      AnswerText(pvValue, job->m_output);
    }
    return QEM_S_OK;
  });
  if (!answered) *plResult = static_cast<LONG>(rc);
  return rc;
}

bool PinBlock(const std::string& pin, BYTE block[8]) {
  const std::size_t n = pin.size();
  if (n < 4 || n > 12) return false;
  BYTE nibbles[14];
  for (std::size_t i = 0; i < 14; ++i) nibbles[i] = i < n ? (pin[i] & 0x0F) : 0x0F;
  block[0] = static_cast<BYTE>(0x20 + n);
  for (std::size_t i = 0; i < 7; ++i)
    block[i + 1] = static_cast<BYTE>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
  return true;
}

DWORD MapStatus(StatusColumn column, BYTE sw1, BYTE sw2) {
  const bool pinStatus = column == StatusColumn::PinStatus;
  const bool verify = column == StatusColumn::Verify;
  const WORD sw = static_cast<WORD>(sw1 << 8 | sw2);
  if (sw == 0x9000) return pinStatus ? QEM_S_PIN_NOT_USED : QEM_S_OK;
  if (sw1 == 0x63 && (sw2 & 0xF0) == 0xC0) {
    const DWORD n = sw2 & 0x0F;
    // Only the status query counts three retries and more as an unused PIN; after a command
    // that carried a PIN, 63 C3 is a wrong PIN like every other count.
    if (pinStatus && n >= 3) return QEM_S_PIN_NOT_USED;
    return QEM_W_PIN_RETRIES | n;
  }
  switch (sw) {
    case 0x6300: return pinStatus ? QEM_W_PIN_RETRIES : QEM_E_EXCEPTION;
    case 0x6400: return pinStatus ? QEM_E_EXCEPTION : QEM_E_TIMEOUT;
    case 0x6401: return pinStatus ? QEM_E_EXCEPTION : QEM_E_CANCELLED;
    case 0x6983: return QEM_E_SC_BLOCKED;
    case 0x6984: return verify ? QEM_E_SC_CONDITIONS : QEM_E_EXCEPTION;
    case 0x6985: return column == StatusColumn::ChangeOrSign ? QEM_E_SC_CONDITIONS : QEM_E_EXCEPTION;
    case 0x62C1:
    case 0x62C5: return column == StatusColumn::ChangeOrSign ? QEM_E_EXCEPTION : QEM_E_SC_CONDITIONS;
    default: return QEM_E_EXCEPTION;
  }
}

std::string ReadSerialNumber(CqemCardChannel& channel) {
  static const BYTE kSelectMf[] = {0x00, 0xA4, 0x00, 0x0C};
  static const BYTE kSelect2F02[] = {0x00, 0xA4, 0x02, 0x0C, 0x02, 0x2F, 0x02};
  BYTE response[kResponseCapacity];
  DWORD length = sizeof response;
  BYTE sw1 = 0, sw2 = 0;
  if (channel.Transmit(kSelectMf, sizeof kSelectMf, response, &length, &sw1, &sw2) < 0 ||
      sw1 != 0x90)
    return {};
  length = sizeof response;
  if (channel.Transmit(kSelect2F02, sizeof kSelect2F02, response, &length, &sw1, &sw2) < 0 ||
      sw1 != 0x90)
    return {};
  std::vector<BYTE> file;
  for (;;) {
    const BYTE read[] = {0x00, 0xB0, static_cast<BYTE>(file.size() >> 8),
                         static_cast<BYTE>(file.size()), 0x7D};
    length = sizeof response;
    if (channel.Transmit(read, sizeof read, response, &length, &sw1, &sw2) < 0 || length < 2)
      break;
    const WORD sw = static_cast<WORD>(sw1 << 8 | sw2);
    if (sw == 0x9000 || sw == 0x6282) file.insert(file.end(), response, response + length - 2);
    if (sw != 0x9000 || length == 2 || file.size() > 0x7FFF) break;
  }
  if (file.empty()) return {};
  std::size_t from = 0, count = file.size();
  if (file[0] == 0x5A && file.size() >= 2 && file[1] < 0x80 && 2u + file[1] <= file.size()) {
    from = 2;
    count = file[1];
  }
  std::string hex;
  char pair[3];
  for (std::size_t i = from; i < from + count; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", file[i]);
    hex += pair;
  }
  if (hex.size() >= 4 && hex.compare(0, 4, "8949") == 0) hex.resize(std::min<std::size_t>(hex.size(), 19));
  return hex;
}

std::string Base64Of(const BYTE* data, std::size_t length) {
  CqemString raw, text;
  if (raw.SetBytes(data, static_cast<DWORD>(length)) != 1 || text.Base64Encode(raw) != 1)
    throw std::bad_alloc();
  return std::string(text.GetText(), text.GetLength());
}

std::vector<BYTE> BytesOfBase64(const std::string& text) {
  CqemString source, bytes;
  if (source.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1 ||
      bytes.Base64Decode(source) != 1)
    throw std::bad_alloc();
  return std::vector<BYTE>(bytes.GetData(), bytes.GetData() + bytes.GetLength());
}

// The certificate read by the suite's own parser (no walker of the module's own).
DWORD ModulusLength(const std::vector<BYTE>& certificate) {
  CqemCertificate parsed;
  if (certificate.empty() ||
      parsed.m_der.SetBytes(certificate.data(), static_cast<DWORD>(certificate.size())) != 1 ||
      parsed.Decode() != 1)
    return 0;
  return (CqemRsaKeyBits(parsed.m_subjectPublicKeyInfo) + 7) / 8;
}

}  // namespace qem::cardos
