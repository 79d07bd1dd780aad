// The provider host: registered provider libraries loaded by name from the registry and driven
// through their CP entry points, as CryptoAPI drives a provider.
#include "platform/certstore/internal/provider_host.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/certstore/provider_interface.h"
#include "platform/os/fault.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace platform::certstore {

namespace {

// Lets a function set the last error and return FALSE in one statement.
BOOL Fail(DWORD code) noexcept {
  SetLastError(code);
  return FALSE;
}

// One loaded provider library and its entry points; freed when the last handle goes.
class LoadedProvider final {
 public:
  // Runs after a failed Load too, so a library that lacks an entry point is unloaded again.
  ~LoadedProvider() {
    if (m_module) (void)FreeLibrary(m_module);
  }

  // Loads the library and looks up each entry point by its exported name. One missing export fails
  // the whole load, so in a provider that loaded no pointer is null and callers need no check
  // before a call.
  bool Load(const std::string& image) {
    m_module = LoadLibraryA(image.c_str());
    if (!m_module) return false;
#define QEM_BIND(name, params, args)                                                      \
  name = reinterpret_cast<name##Fn>(GetProcAddress(m_module, #name)); \
  if (!name) return false;
    QEM_CSP_ENTRY_POINTS(QEM_BIND)
#undef QEM_BIND
    return true;
  }

// Expands the same list as Load, giving one pointer for each entry point, for example
// CPGenRandomFn CPGenRandom. A row added to the list therefore appears in both places.
#define QEM_MEMBER(name, params, args) name##Fn name = nullptr;
  QEM_CSP_ENTRY_POINTS(QEM_MEMBER)
#undef QEM_MEMBER

 private:
  HMODULE m_module = nullptr;
};

// The provider's own handle of a context, a hash or a key, and what keeps it valid.
class HostedContext final : public HandleObject {
 public:
  // Keeps the library loaded while this context exists, since the entry points are addresses
  // inside it. Destroying the object drops only this reference; the provider's own context is
  // ended by HostReleaseContext.
  std::shared_ptr<LoadedProvider> provider;
  HCRYPTPROV inner = 0;
};

// One class serves hashes and keys, with kind telling them apart. It holds the context because the
// provider wants its context handle beside the object handle in each call, and because that keeps
// the library loaded after the context's host handle is gone.
class HostedObject final : public HandleObject {
 public:
  enum class Kind { Hash, Key };
  Kind kind = Kind::Hash;
  std::shared_ptr<HostedContext> context;
  ULONG_PTR inner = 0;
};

template <class T>
std::shared_ptr<T> Find(ULONG_PTR handle) {
  // The handle table is keyed by DWORD, so a wider value is refused before the cast. Without this,
  // 0x100000005 would be cut to 5 and could reach an unrelated object.
  if (handle == 0 || handle > 0xFFFFFFFFu) return nullptr;
  return HandleGet<T>(static_cast<DWORD>(handle));
}

std::shared_ptr<HostedObject> FindObject(ULONG_PTR handle, HostedObject::Kind kind) {
  auto object = Find<HostedObject>(handle);
  // The kind check stops a key handle from being taken for a hash, and the reverse, since both
  // have the same type in the table.
  return object && object->kind == kind ? object : nullptr;
}

// The library of each image path, shared by its contexts while any lives.
std::shared_ptr<LoadedProvider> ProviderOf(const std::string& image) {
  // The lock is held through the load, so two threads asking for the same image cannot both load
  // it; requests for other images wait as well.
  static std::mutex lock;
  static std::map<std::string, std::weak_ptr<LoadedProvider>> loaded;
  std::lock_guard guard(lock);
  // The map holds weak references, so it never keeps a library loaded by itself. When the last
  // context has gone, lock() gives null and the image is loaded afresh. A failed load leaves an
  // empty entry, which the next request simply retries.
  if (auto provider = loaded[image].lock()) return provider;
  auto provider = std::make_shared<LoadedProvider>();
  if (!provider->Load(image)) return nullptr;
  loaded[image] = provider;
  return provider;
}

// The callback table's two functions: a registered image counts as verified (the registration
// copies the signature, nobody checks it here), and no window was named for dialogs.
BOOL VerifyImage(LPCSTR, BYTE*) noexcept { return TRUE; }
BOOL ReturnWindow(HWND* window) noexcept {
  if (window) *window = nullptr;
  return FALSE;
}

bool ReadRegistration(const std::string& name, std::string& image, DWORD& type) {
  HKEY key = nullptr;
  const std::string path = std::string(QEM_PROVIDER_KEY).append("\\").append(name);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  // The query may fill at most 4095 of the 4096 zeroed bytes, so a NUL always follows the text. A
  // longer path makes the query fail, and with it the registration.
  char buffer[4096] = {};
  DWORD size = sizeof buffer - 1;
  DWORD kind = 0;
  bool ok = RegQueryValueExA(key, "Image Path", nullptr, &kind, reinterpret_cast<BYTE*>(buffer),
                             &size) == ERROR_SUCCESS &&
            kind == REG_SZ;
  // A registry string may be stored with or without its NUL; strnlen stops at the first NUL or at
  // the returned size, whichever comes first.
  if (ok) image.assign(buffer, strnlen(buffer, size));
  // The first query left the length of the path in size, so it must be set back to the size of the
  // DWORD before the second query.
  size = sizeof type;
  ok = ok && RegQueryValueExA(key, "Type", nullptr, &kind, reinterpret_cast<BYTE*>(&type),
                              &size) == ERROR_SUCCESS &&
       kind == REG_DWORD;
  (void)RegCloseKey(key);
  // An empty path counts as no registration. The caller may use image and type only when this is
  // true, since image can be set although the type query failed.
  return ok && !image.empty();
}

template <class F>
BOOL Guarded(const char* where, F&& body) noexcept {
  // The exported functions are noexcept, so an exception that got out of body would end the
  // process. Here it becomes FALSE with a last error: NTE_NO_MEMORY for a failed allocation,
  // NTE_FAIL for anything else.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(Caught(where, NTE_NO_MEMORY));
  } catch (...) {
    return Fail(Caught(where, NTE_FAIL));
  }
}

// A new host handle for a provider's hash or key.
BOOL Wrap(const std::shared_ptr<HostedContext>& context, HostedObject::Kind kind, ULONG_PTR inner,
          ULONG_PTR* out) {
  // The caller gets a handle of the host's own table, never the provider's value. The later calls
  // look it up and put inner and the context's inner back in its place.
  auto object = std::make_shared<HostedObject>();
  object->kind = kind;
  object->context = context;
  object->inner = inner;
  *out = HandleInsert(object);
  return TRUE;
}

}  // namespace

bool IsSoftProviderName(LPCSTR name) noexcept {
  // No name counts as the built-in provider, and so do the three Microsoft names. The comparison
  // is exact, so a name in other letter case gives false.
  return !name || std::strcmp(name, MS_ENHANCED_PROV_A) == 0 ||
         std::strcmp(name, MS_STRONG_PROV_A) == 0 || std::strcmp(name, MS_DEF_PROV_A) == 0;
}

// These three tests only look the handle up; they neither call the provider nor change the object.
bool IsHostedContext(ULONG_PTR handle) noexcept { return Find<HostedContext>(handle) != nullptr; }
bool IsHostedHash(ULONG_PTR handle) noexcept {
  return FindObject(handle, HostedObject::Kind::Hash) != nullptr;
}
bool IsHostedKey(ULONG_PTR handle) noexcept {
  return FindObject(handle, HostedObject::Kind::Key) != nullptr;
}

// Goes from registration to library to context: reads the image path and type, gets the shared
// library, lets the provider open its context and hands out a host handle for it. pszProvider must
// not be null, as it is made into a std::string; phProv is written only on success.
BOOL HostAcquireContext(HCRYPTPROV* phProv, LPCSTR pszContainer, LPCSTR pszProvider,
                        DWORD dwProvType, DWORD dwFlags) noexcept {
  return Guarded(__func__, [&] {
    std::string image;
    DWORD type = 0;
    if (!ReadRegistration(pszProvider, image, type)) return Fail(NTE_KEYSET_NOT_DEF);
    // Compared before the library is touched: a provider registered with type 1 and asked for as
    // type 24 fails here without being loaded.
    if (type != dwProvType) return Fail(NTE_PROV_TYPE_NOT_DEF);
    auto context = std::make_shared<HostedContext>();
    context->provider = ProviderOf(image);
    if (!context->provider) return Fail(NTE_PROVIDER_DLL_FAIL);
    // The table takes a writable string, so the name is copied. Both the copy and the table live
    // only until this call returns.
    std::string name = pszProvider;
    // Starts zeroed, so the context info pointer and its length, which are not set below, reach
    // the provider as null and 0.
    VTableProvStruc table{};
    table.Version = 3;
    table.FuncVerifyImage = reinterpret_cast<FARPROC>(&VerifyImage);
    table.FuncReturnhWnd = reinterpret_cast<FARPROC>(&ReturnWindow);
    table.dwProvType = dwProvType;
    table.pszProvName = name.data();
    HCRYPTPROV inner = 0;
    if (!context->provider->CPAcquireContext(&inner, pszContainer, dwFlags, &table)) return FALSE;
    context->inner = inner;
    *phProv = HandleInsert(context);
    return TRUE;
  });
}

BOOL HostReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) noexcept {
  // The local shared_ptr keeps the library loaded during the call, even if another thread erases
  // the handle meanwhile.
  const auto context = Find<HostedContext>(hProv);
  if (!context) return Fail(NTE_BAD_UID);
  // The provider releases its context whatever the flags; the handle goes with it.
  const BOOL released = context->provider->CPReleaseContext(context->inner, dwFlags);
  // The provider's error is read straight after its call and set again after the handle is erased,
  // so the table's work cannot replace it. The handle is gone even when FALSE is returned, so the
  // caller must not retry with it.
  const DWORD error = GetLastError();
  (void)HandleErase(static_cast<DWORD>(hProv));
  SetLastError(error);
  return released;
}

BOOL HostGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                      DWORD dwFlags) noexcept {
  const auto context = Find<HostedContext>(hProv);
  if (!context) return Fail(NTE_BAD_UID);
  // The buffer and length pointers go through unchanged, so a query for the needed size is
  // answered by the provider, along with its error.
  return context->provider->CPGetProvParam(context->inner, dwParam, pbData, pdwDataLen, dwFlags);
}

BOOL HostSetProvParam(HCRYPTPROV hProv, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) noexcept {
  const auto context = Find<HostedContext>(hProv);
  if (!context) return Fail(NTE_BAD_UID);
  return context->provider->CPSetProvParam(context->inner, dwParam, pbData, dwFlags);
}

BOOL HostGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer) noexcept {
  const auto context = Find<HostedContext>(hProv);
  if (!context) return Fail(NTE_BAD_UID);
  return context->provider->CPGenRandom(context->inner, dwLen, pbBuffer);
}

BOOL HostCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                    HCRYPTHASH* phHash) noexcept {
  const auto context = Find<HostedContext>(hProv);
  if (!context) return Fail(NTE_BAD_UID);
  if (!phHash) return Fail(ERROR_INVALID_PARAMETER);
  *phHash = 0;
  // Stays 0 for an unkeyed hash, which tells the provider that no key was given.
  ULONG_PTR innerKey = 0;
  if (hKey) {
    const auto key = FindObject(hKey, HostedObject::Kind::Key);
    // A provider's key handle has meaning only in the context that made it, so a key of another
    // context is refused, even one from the same library.
    if (!key || key->context != context) return Fail(NTE_BAD_KEY);
    innerKey = key->inner;
  }
  return Guarded(__func__, [&] {
    HCRYPTHASH inner = 0;
    // Returns without calling Fail, so the provider's own error is not replaced here.
    if (!context->provider->CPCreateHash(context->inner, Algid, innerKey, dwFlags, &inner))
      return FALSE;
    return Wrap(context, HostedObject::Kind::Hash, inner, phHash);
  });
}

BOOL HostHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) noexcept {
  const auto hash = FindObject(hHash, HostedObject::Kind::Hash);
  if (!hash) return Fail(NTE_BAD_HASH);
  // The usual path of a hash call: the host handle finds the object, the object finds its context,
  // and the provider receives its own two handles.
  return hash->context->provider->CPHashData(hash->context->inner, hash->inner, pbData, dwDataLen,
                                             dwFlags);
}

BOOL HostSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) noexcept {
  const auto hash = FindObject(hHash, HostedObject::Kind::Hash);
  if (!hash) return Fail(NTE_BAD_HASH);
  return hash->context->provider->CPSetHashParam(hash->context->inner, hash->inner, dwParam,
                                                 pbData, dwFlags);
}

BOOL HostGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                      DWORD dwFlags) noexcept {
  const auto hash = FindObject(hHash, HostedObject::Kind::Hash);
  if (!hash) return Fail(NTE_BAD_HASH);
  return hash->context->provider->CPGetHashParam(hash->context->inner, hash->inner, dwParam,
                                                 pbData, pdwDataLen, dwFlags);
}

BOOL HostDestroyHash(HCRYPTHASH hHash) noexcept {
  const auto hash = FindObject(hHash, HostedObject::Kind::Hash);
  if (!hash) return Fail(NTE_BAD_HASH);
  // The provider destroys its hash first, while the host object still holds the context; the
  // handle goes afterwards, with the error kept as in HostReleaseContext.
  const BOOL destroyed = hash->context->provider->CPDestroyHash(hash->context->inner, hash->inner);
  const DWORD error = GetLastError();
  (void)HandleErase(static_cast<DWORD>(hHash));
  SetLastError(error);
  return destroyed;
}

BOOL HostSignHash(HCRYPTHASH hHash, DWORD dwKeySpec, LPCSTR szDescription, DWORD dwFlags,
                  BYTE* pbSignature, DWORD* pdwSigLen) noexcept {
  const auto hash = FindObject(hHash, HostedObject::Kind::Hash);
  if (!hash) return Fail(NTE_BAD_HASH);
  return Guarded(__func__, [&] {
    // The provider interface takes wide text, so the description is converted from UTF-8. The
    // conversion can throw, hence the guard, and the string must outlive the call because only its
    // pointer is passed.
    const std::u16string description = szDescription ? Utf8ToUtf16(szDescription) : u"";
    // A null description stays null instead of turning into empty text, so the provider can tell
    // the two apart.
    return hash->context->provider->CPSignHash(
        hash->context->inner, hash->inner, dwKeySpec,
        szDescription ? reinterpret_cast<LPCWSTR>(description.c_str()) : nullptr, dwFlags,
        pbSignature, pdwSigLen);
  });
}

BOOL HostVerifySignature(HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen,
                         HCRYPTKEY hPubKey, LPCSTR szDescription, DWORD dwFlags) noexcept {
  const auto hash = FindObject(hHash, HostedObject::Kind::Hash);
  if (!hash) return Fail(NTE_BAD_HASH);
  const auto key = FindObject(hPubKey, HostedObject::Kind::Key);
  // Unlike the key of HostCreateHash this one is required: 0 finds no object and ends in
  // NTE_BAD_KEY.
  if (!key || key->context != hash->context) return Fail(NTE_BAD_KEY);
  return Guarded(__func__, [&] {
    const std::u16string description = szDescription ? Utf8ToUtf16(szDescription) : u"";
    return hash->context->provider->CPVerifySignature(
        hash->context->inner, hash->inner, pbSignature, dwSigLen, key->inner,
        szDescription ? reinterpret_cast<LPCWSTR>(description.c_str()) : nullptr, dwFlags);
  });
}

BOOL HostImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                   DWORD dwFlags, HCRYPTKEY* phKey) noexcept {
  const auto context = Find<HostedContext>(hProv);
  if (!context) return Fail(NTE_BAD_UID);
  if (!phKey) return Fail(ERROR_INVALID_PARAMETER);
  *phKey = 0;
  // An optional second key for the import; 0 means none. A handle that is given must be a key of
  // this same context.
  ULONG_PTR innerPub = 0;
  if (hPubKey) {
    const auto key = FindObject(hPubKey, HostedObject::Kind::Key);
    if (!key || key->context != context) return Fail(NTE_BAD_KEY);
    innerPub = key->inner;
  }
  return Guarded(__func__, [&] {
    HCRYPTKEY inner = 0;
    if (!context->provider->CPImportKey(context->inner, pbData, dwDataLen, innerPub, dwFlags,
                                        &inner))
      return FALSE;
    return Wrap(context, HostedObject::Kind::Key, inner, phKey);
  });
}

BOOL HostGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey) noexcept {
  const auto context = Find<HostedContext>(hProv);
  if (!context) return Fail(NTE_BAD_UID);
  if (!phUserKey) return Fail(ERROR_INVALID_PARAMETER);
  *phUserKey = 0;
  return Guarded(__func__, [&] {
    HCRYPTKEY inner = 0;
    if (!context->provider->CPGetUserKey(context->inner, dwKeySpec, &inner)) return FALSE;
    // Every successful call makes a new host handle, even for the same key pair, and each one
    // needs its own HostDestroyKey.
    return Wrap(context, HostedObject::Kind::Key, inner, phUserKey);
  });
}

BOOL HostDestroyKey(HCRYPTKEY hKey) noexcept {
  const auto key = FindObject(hKey, HostedObject::Kind::Key);
  if (!key) return Fail(NTE_BAD_KEY);
  // Both handles come from the stored objects, so the caller does not need to pass the context in
  // which the key was made.
  const BOOL destroyed = key->context->provider->CPDestroyKey(key->context->inner, key->inner);
  const DWORD error = GetLastError();
  (void)HandleErase(static_cast<DWORD>(hKey));
  SetLastError(error);
  return destroyed;
}

BOOL HostGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                     DWORD dwFlags) noexcept {
  const auto key = FindObject(hKey, HostedObject::Kind::Key);
  if (!key) return Fail(NTE_BAD_KEY);
  return key->context->provider->CPGetKeyParam(key->context->inner, key->inner, dwParam, pbData,
                                               pdwDataLen, dwFlags);
}

BOOL HostSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) noexcept {
  const auto key = FindObject(hKey, HostedObject::Kind::Key);
  if (!key) return Fail(NTE_BAD_KEY);
  return key->context->provider->CPSetKeyParam(key->context->inner, key->inner, dwParam, pbData,
                                               dwFlags);
}

BOOL HostExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags,
                   BYTE* pbData, DWORD* pdwDataLen) noexcept {
  const auto key = FindObject(hKey, HostedObject::Kind::Key);
  if (!key) return Fail(NTE_BAD_KEY);
  // Optional key under which the exported key is wrapped; 0 is passed on when the caller names
  // none.
  ULONG_PTR innerExp = 0;
  if (hExpKey) {
    const auto exp = FindObject(hExpKey, HostedObject::Kind::Key);
    if (!exp || exp->context != key->context) return Fail(NTE_BAD_KEY);
    innerExp = exp->inner;
  }
  return key->context->provider->CPExportKey(key->context->inner, key->inner, innerExp, dwBlobType,
                                             dwFlags, pbData, pdwDataLen);
}

BOOL HostDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                 DWORD* pdwDataLen) noexcept {
  const auto key = FindObject(hKey, HostedObject::Kind::Key);
  if (!key) return Fail(NTE_BAD_KEY);
  // Optional hash to be fed with the decrypted data. It must belong to the key's context;
  // otherwise the call fails with NTE_BAD_HASH and pbData is not touched.
  ULONG_PTR innerHash = 0;
  if (hHash) {
    const auto hash = FindObject(hHash, HostedObject::Kind::Hash);
    if (!hash || hash->context != key->context) return Fail(NTE_BAD_HASH);
    innerHash = hash->inner;
  }
  return key->context->provider->CPDecrypt(key->context->inner, key->inner, innerHash, Final,
                                           dwFlags, pbData, pdwDataLen);
}

}  // namespace platform::certstore
