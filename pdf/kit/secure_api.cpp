// CqemSecureApi: loading the kit and calling its entries by their exported names.
#include "pdf/kit/secure_api.h"

#include <utility>

#include "platform/pdfkit/pdf_secure.h"

namespace {

// The names as the kit's Windows build exports them; GetProcAddress maps them to ours.
constexpr const char* kCreateObject = "_PdfSecureCreateObject@0";
constexpr const char* kOpen = "_PdfSecureOpenA@12";
constexpr const char* kClose = "_PdfSecureClose@4";
constexpr const char* kDestroyObject = "_PdfSecureDestroyObject@4";
constexpr const char* kSetObject = "_PdfSecureSetObject@12";
constexpr const char* kEncrypt = "_PdfSecureEncrypt@12";
constexpr const char* kDecrypt = "_PdfSecureDecrypt@24";
constexpr const char* kErrorCode = "_PdfSecureGetErrorCode@4";
constexpr const char* kLibraryName = "PdfSecureAPI.dll";

template <class Fn>
Fn As(FARPROC entry) {
  return reinterpret_cast<Fn>(entry);
}

}  // namespace

CqemSecureApi& CqemSecureApi::Instance() {
  static CqemSecureApi instance;
  return instance;
}

bool CqemSecureApi::Load() { return Load(kLibraryName); }

bool CqemSecureApi::Load(const char* name) {
  std::lock_guard lock(m_mutex);
  if (m_module) return true;
  if (!name) return false;
  m_module = LoadLibraryA(platform::ModuleFile(name).c_str());
  return m_module != nullptr;
}

void CqemSecureApi::Unload() {
  std::lock_guard lock(m_mutex);
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
}

bool CqemSecureApi::IsLoaded() const {
  std::lock_guard lock(m_mutex);
  return m_module != nullptr;
}

HMODULE CqemSecureApi::Module() const {
  std::lock_guard lock(m_mutex);
  return m_module;
}

FARPROC CqemSecureApi::Lookup(const char* name) const {
  std::lock_guard lock(m_mutex);
  return m_module && name ? GetProcAddress(m_module, name) : nullptr;
}

DWORD CqemSecureApi::CreateObject(bool* found) const {
  const auto entry = As<PdfSecureCreateObjectFn>(Lookup(kCreateObject));
  if (found) *found = entry != nullptr;
  return entry ? entry() : 0;
}

BOOL CqemSecureApi::Open(DWORD object, const char* path, const char* password, bool* found) const {
  const auto entry = As<PdfSecureOpenAFn>(Lookup(kOpen));
  if (found) *found = entry != nullptr;
  return entry ? entry(object, path, password) : FALSE;
}

void CqemSecureApi::Close(DWORD object) const {
  if (const auto entry = As<PdfSecureCloseFn>(Lookup(kClose))) entry(object);
}

void CqemSecureApi::Destroy(DWORD object) const {
  if (const auto entry = As<PdfSecureDestroyObjectFn>(Lookup(kDestroyObject))) entry(object);
}

BOOL CqemSecureApi::SetObject(DWORD object, int objectNumber, int generation) const {
  const auto entry = As<PdfSecureSetObjectFn>(Lookup(kSetObject));
  if (!entry || objectNumber <= 0 || generation < 0) return FALSE;
  return entry(object, static_cast<DWORD>(objectNumber), static_cast<DWORD>(generation));
}

BOOL CqemSecureApi::Encrypt(DWORD object, void* buffer, DWORD length) const {
  const auto entry = As<PdfSecureEncryptFn>(Lookup(kEncrypt));
  return entry ? entry(object, buffer, length) : FALSE;
}

BOOL CqemSecureApi::Decrypt(DWORD object, int objectNumber, int generation, bool stream, std::string& bytes,
                            bool* found) const {
  const auto entry = As<PdfSecureDecryptFn>(Lookup(kDecrypt));
  if (found) *found = entry != nullptr;
  if (!entry || objectNumber <= 0 || generation < 0) return FALSE;
  std::string turned = bytes;
  DWORD length = static_cast<DWORD>(turned.size());
  if (!entry(object, static_cast<DWORD>(objectNumber), static_cast<DWORD>(generation),
             stream ? kPdfKitStream : kPdfKitString, turned.data(), &length) ||
      length > turned.size())
    return FALSE;
  turned.resize(length);
  bytes = std::move(turned);
  return TRUE;
}

LONG CqemSecureApi::ErrorCode(DWORD object) const {
  using ErrorCodeFn = LONG (*)(DWORD);
  const auto entry = As<ErrorCodeFn>(Lookup(kErrorCode));
  return entry ? entry(object) : 0;
}
