// The second connector's stand-in: one PKCS#12 token named by its settings file, selected by job
// 0x2901 and signing DigestInfos with job 0x2001. Answers follow the connector's rule: the status
// is stored through the last argument and returned.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/automation/variant.h"
#include "platform/os/fault.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace {

constexpr char kContainer[] = "qemCnnMSign;0";

struct Token {
  std::string reader = "MSign-Slot";
  std::string certificateDer;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
};

struct State {
  DWORD job = 0;
  bool selected = false;
  std::unique_ptr<Token> token;
  std::string input;      // base64 DigestInfo of job 0x2001
  std::string signature;  // its signature value as base64
} g_state;

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

bool Unbase64(const std::string& text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  out.assign(text.size() / 4 * 3 + 1, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
  out.resize(size);
  return true;
}

std::string TextOf(const VARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)));
}

void SetText(VARIANT* out, const std::string& text) {
  VariantClear(out);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

LONG Store(LONG* result, DWORD status) {
  if (result) *result = static_cast<LONG>(status);
  return static_cast<LONG>(status);
}

// The settings file beside the library: key=value lines.
std::string Setting(const std::string& key) {
  const std::string path = platform::ModulePathOfAddress(&g_state);
  std::ifstream in(path.substr(0, path.find_last_of('/') + 1) + "qemCnnMSign.ini");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

std::unique_ptr<Token> OpenToken() {
  const std::string file = Setting("File");
  FILE* f = file.empty() ? nullptr : std::fopen(file.c_str(), "rb");
  if (!f) return nullptr;
  PKCS12* p12 = d2i_PKCS12_fp(f, nullptr);
  std::fclose(f);
  if (!p12) return nullptr;
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  const std::string password = Setting("Password");
  const bool parsed = PKCS12_parse(p12, password.c_str(), &key, &certificate, nullptr) == 1;
  PKCS12_free(p12);
  auto token = std::make_unique<Token>();
  token->key.reset(key);
  if (parsed && certificate) {
    unsigned char* der = nullptr;
    const int n = i2d_X509(certificate, &der);
    if (n > 0) token->certificateDer.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
  }
  X509_free(certificate);
  if (!parsed || !token->key || token->certificateDer.empty()) return nullptr;
  const std::string reader = Setting("Reader");
  if (!reader.empty()) token->reader = reader;
  return token;
}

// RSA PKCS#1 v1.5 over the DigestInfo as given.
bool Sign(const std::string& digestInfo, std::string& out) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(g_state.token->key.get(), nullptr);
  bool ok = context && EVP_PKEY_sign_init(context) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1;
  std::size_t length = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(digestInfo.data());
  ok = ok && EVP_PKEY_sign(context, nullptr, &length, in, digestInfo.size()) == 1;
  if (ok) {
    out.assign(length, '\0');
    ok = EVP_PKEY_sign(context, reinterpret_cast<unsigned char*>(out.data()), &length, in,
                       digestInfo.size()) == 1;
    out.resize(length);
  }
  EVP_PKEY_CTX_free(context);
  return ok;
}

// One guard per export: nothing is thrown across.
template <class Body>
LONG Guarded(LONG* result, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return Store(result, platform::Caught(__func__, QEM_E_EXCEPTION));
  }
}

}  // namespace

#define QEM_MSIGN_API extern "C" __attribute__((visibility("default")))

QEM_MSIGN_API LONG KAVR_InitializeAPI(const char*) { return static_cast<LONG>(QEM_S_OK); }

QEM_MSIGN_API LONG KAVR_ReleaseAPI() { return static_cast<LONG>(QEM_S_OK); }

QEM_MSIGN_API LONG KAVR_SetJob(VARIANT job, LONG, LONG* result) {
  return Guarded(result, [&] {
    g_state.job = job.vt == VT_I4 ? static_cast<DWORD>(job.lVal) : 0;
    g_state.input.clear();
    g_state.signature.clear();
    if (g_state.job == QEMJOB_JOB_SIGN_DIGEST && !g_state.selected) return Store(result, QEM_E_NOT_INITIALIZED);
    if (g_state.job != QEMJOB_JOB_SECOND_OPEN && g_state.job != QEMJOB_JOB_SECOND_CLOSE &&
        g_state.job != QEMJOB_JOB_SIGN_DIGEST)
      return Store(result, QEM_E_INVALID_PARAMETER);
    return Store(result, QEM_S_OK);
  });
}

QEM_MSIGN_API LONG KAVR_SetData(VARIANT id, VARIANT value, LONG, LONG* result) {
  return Guarded(result, [&] {
    if (id.vt != VT_I4) return Store(result, QEM_E_INVALID_PARAMETER);
    if (g_state.job == QEMJOB_JOB_SIGN_DIGEST && static_cast<DWORD>(id.lVal) == QEMJOB_NP_INPUTDATA)
      g_state.input = TextOf(value);
    return Store(result, QEM_S_OK);
  });
}

QEM_MSIGN_API LONG KAVR_DoJob(VARIANT, LONG, LONG* result) {
  return Guarded(result, [&] {
    switch (g_state.job) {
      case QEMJOB_JOB_SECOND_OPEN:
        g_state.token = OpenToken();
        g_state.selected = g_state.token != nullptr;
        return Store(result, g_state.selected ? QEM_S_OK : QEM_E_FAILURE);
      case QEMJOB_JOB_SECOND_CLOSE:
        g_state.selected = false;
        g_state.token.reset();
        return Store(result, QEM_S_OK);
      case QEMJOB_JOB_SIGN_DIGEST: {
        std::string digestInfo, signature;
        if (!g_state.selected || !Unbase64(g_state.input, digestInfo) || !Sign(digestInfo, signature))
          return Store(result, QEM_E_FAILURE);
        g_state.signature = Base64(signature);
        return Store(result, QEM_S_OK);
      }
      default:
        return Store(result, QEM_E_INVALID_PARAMETER);
    }
  });
}

QEM_MSIGN_API LONG KAVR_GetData(VARIANT id, LONG, VARIANT* value, LONG* result) {
  return Guarded(result, [&] {
    if (!value || id.vt != VT_I4) return Store(result, QEM_E_INVALID_PARAMETER);
    const DWORD item = static_cast<DWORD>(id.lVal);
    if (g_state.job == QEMJOB_JOB_SIGN_DIGEST && item == QEMJOB_NP_OUTPUTDATA && !g_state.signature.empty()) {
      SetText(value, g_state.signature);
      return Store(result, QEM_S_OK);
    }
    if (!g_state.selected || !g_state.token) return Store(result, QEM_E_NOT_INITIALIZED);
    if (item == QEMJOB_NP_SCT_NAME) SetText(value, g_state.token->reader);
    else if (item == QEMJOB_NP_TOKEN_CERTIFICATE) SetText(value, Base64(g_state.token->certificateDer));
    else if (item == QEMJOB_NP_TOKEN_CONTAINER) SetText(value, kContainer);
    else return Store(result, QEM_E_INVALID_PARAMETER);
    return Store(result, QEM_S_OK);
  });
}

QEM_MSIGN_API LONG KAVR_CloseJob(LONG, LONG* result) {
  g_state.job = 0;
  return Store(result, QEM_S_OK);
}

QEM_MSIGN_API LONG KAVR_ClearData(VARIANT, LONG, LONG* result) { return Store(result, QEM_S_OK); }
