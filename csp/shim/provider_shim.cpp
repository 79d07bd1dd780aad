// qemcsp: the library registered as the provider "Quillbox CSP". It loads the implementation
// beside it (its own base name and "x"), forwards every CP entry point there by name, unloads it
// when the last context it handed out is released, registers and unregisters the provider, and
// keeps the one trace file of the provider.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/guard.h"
#include "platform/certstore/provider_interface.h"
#include "platform/os/ascii_case.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"

// Passes CryptoAPI calls on to a second library whose lifetime follows the contexts in use.
// CPAcquireContext and the two registration entries load it; the other entries fail with
// NTE_PROVIDER_DLL_FAIL while it is not loaded. One recursive lock guards the library handle and
// the list of live contexts, and the library is freed only when that list is empty. Registration
// asks the implementation for its name and type through the shim's own entry points, so those
// calls take the lock again and are counted like a client's. Exceptions are caught in the entry
// points and become error codes, because the callers expect a C interface.
#define SHIM_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr DWORD kMinSignature = 72;
constexpr DWORD kMaxSignature = 136;
constexpr char kLogKey[] = "SOFTWARE\\Quillbox\\Log";

// The implementation handle and the contexts handed out, changed from any thread.
struct ShimState {
  // Recursive because DllRegisterServer holds it while it calls CPAcquireContext, CPReleaseContext
  // and, after a failure, DllUnregisterServer, which lock it again.
  std::recursive_mutex lock;
  // Null while the library is not loaded; when set, it stands for exactly one LoadLibrary
  // reference.
  HMODULE implementation = nullptr;
  // One entry for each successful acquire, taken out by the release; any entry keeps the
  // implementation loaded.
  std::vector<HCRYPTPROV> live;
  bool traceRead = false;
  std::string traceFile;
};

// Built at first use, so no entry point depends on the order in which globals are initialised.
ShimState& Shim() {
  static ShimState state;
  return state;
}

HMODULE OwnModule() noexcept {
  // The address of this very function identifies the module that contains it, whatever the file is
  // called. The flag leaves the reference count alone, so there is nothing to free.
  static const HMODULE module = [] {
    HMODULE found = nullptr;
    (void)GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&OwnModule), &found);
    return found;
  }();
  return module;
}

std::filesystem::path OwnPath() { return platform::ModulePath(OwnModule()); }

// The trace file named under HKLM\SOFTWARE\Quillbox\Log\<shim file name>, value Filename.
const std::string& TraceFile() {
  ShimState& state = Shim();
  if (!state.traceRead) {
    // Set before the registry is read, so a missing value is not looked up again; a later change
    // of the value goes unseen while the shim stays loaded.
    state.traceRead = true;
    const std::string key =
        std::string(kLogKey).append("\\").append(OwnPath().filename().string());
    char name[261] = {};
    // The last byte of the zeroed buffer is held back, so the name ends in a zero in any case.
    DWORD size = sizeof name - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), "Filename", RRF_RT_REG_SZ, nullptr, name,
                     &size) == ERROR_SUCCESS)
      state.traceFile = name;
  }
  return state.traceFile;
}

// Does nothing without a configured file. The file is opened and closed for each line, so a line
// is written out before the call it announces begins. This work can change the last error, which
// is why the entry points save and restore it around their closing trace.
void Trace(const std::string& line) {
  const std::string& file = TraceFile();
  if (file.empty()) return;
  // Binary mode keeps the explicit CR LF below as it is; text mode on Windows would add another
  // CR.
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << line << "\r\n";
}

// The number is written as eight hex digits: 1 becomes 00000001.
void Trace(const std::string& text, DWORD number) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", number);
  Trace(text + hex);
}

// The implementation: the shim's folder, its base name and "x" (qemcsp → qemcspx), found
// without regard to case as the Windows loader would.
std::string ImplementationPath() {
  const std::filesystem::path own = OwnPath();
  // The "x" goes before the extension: qemcsp.dll becomes qemcspx.dll.
  const std::string wanted = own.stem().string() + "x" + own.extension().string();
  const auto lower = [](const std::string& s) { return platform::LowerAsciiText(s); };
  // With the error code passed in, a folder that can't be opened gives an empty listing instead of
  // an exception, and the plain joined path is returned.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(own.parent_path(), error))
    if (lower(entry.path().filename().string()) == lower(wanted)) return entry.path().string();
  return (own.parent_path() / wanted).string();
}

// Call with the lock held. A library already loaded is not loaded again, so the single FreeLibrary
// in UnloadIfIdle balances the count.
bool LoadImplementation() {
  ShimState& state = Shim();
  if (state.implementation) return true;
  const std::string path = ImplementationPath();
  state.implementation = LoadLibraryA(path.c_str());
  if (state.implementation)
    Trace(path + " loaded");
  else
    Trace("loading " + path + " failed, GetLastError() == 0x", GetLastError());
  return state.implementation != nullptr;
}

// Call with the lock held, and never while a call into the implementation is still running on this
// path. With a live context it does nothing.
void UnloadIfIdle() {
  ShimState& state = Shim();
  if (state.implementation && state.live.empty()) {
    (void)FreeLibrary(state.implementation);
    state.implementation = nullptr;
    Trace("qemcsp1.dll released");
  }
}

template <class Fn>
Fn Bound(const char* name) {
  // Null can mean that nothing is loaded or that the name is not exported. Fn is not checked
  // against the real function, so it has to match the signature exactly.
  ShimState& state = Shim();
  return state.implementation ? reinterpret_cast<Fn>(GetProcAddress(state.implementation, name))
                              : nullptr;
}

// Error 5 becomes 0x80070005, a code such as 0x8009001D already has the top bit and stays, and 0
// stays S_OK.
HRESULT AsHresult(DWORD error) {
  // A Win32 code (not already an HRESULT) becomes its FACILITY_WIN32 HRESULT.
  if (error != 0 && (error & 0x80000000u) == 0)
    return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
  return static_cast<HRESULT>(error);
}

// One forwarded call: begin and end trace, the implementation's entry by name.
// The five parameter entries trace their dwParam (traceParam).
template <class Fn, class... A>
BOOL Forward(const char* name, bool traceParam, DWORD dwParam, A... args) noexcept {
  // The function is noexcept, so whatever is thrown has to be caught here; it would otherwise end
  // the process.
  try {
    if (traceParam)
      Trace(std::string(name).append(" >, dwParam == 0x"), dwParam);
    else
      Trace(std::string(name).append(" >"));
    Fn entry = nullptr;
    {
      // The lock covers only the check and the lookup, so long calls on different threads don't
      // wait for each other here. During the call it is the caller's live context that keeps the
      // library loaded.
      std::lock_guard guard(Shim().lock);
      // Nothing is loaded at this point: without an earlier CPAcquireContext there is no context
      // the call could refer to.
      if (!Shim().implementation) {
        SetLastError(NTE_PROVIDER_DLL_FAIL);
        Trace(std::string("< ").append(name).append(", rv == 0x"), FALSE);
        return FALSE;
      }
      entry = Bound<Fn>(name);
    }
    BOOL result = FALSE;
    // An entry the implementation does not export is reported as E_NOTIMPL rather than as a
    // missing library.
    if (!entry)
      SetLastError(static_cast<DWORD>(E_NOTIMPL));
    else
      result = entry(args...);
    // Taken at once and set again after the trace, so the caller sees the implementation's error
    // and not one from writing the file.
    const DWORD error = GetLastError();
    Trace(std::string("< ").append(name).append(", rv == 0x"), static_cast<DWORD>(result));
    SetLastError(error);
    return result;
  } catch (...) {
    SetLastError(qem::Caught(name, NTE_FAIL));
    return FALSE;
  }
}

}  // namespace

// Unlike Forward, this holds the lock during the implementation's call too. Loading, calling and
// recording the context are thus one step, and no other thread can unload the library before the
// new context is listed.
SHIM_API BOOL CPAcquireContext(HCRYPTPROV* phProv, LPCSTR szContainer, DWORD dwFlags,
                               PVTableProvStruc pVTable) {
  try {
    Trace("CPAcquireContext >");
    std::lock_guard guard(Shim().lock);
    if (!LoadImplementation()) {
      SetLastError(NTE_PROVIDER_DLL_FAIL);
      Trace("< CPAcquireContext");
      return FALSE;
    }
    const auto entry = Bound<CPAcquireContextFn>("CPAcquireContext");
    BOOL result = FALSE;
    if (!entry)
      SetLastError(static_cast<DWORD>(E_NOTIMPL));
    else
      result = entry(phProv, szContainer, dwFlags, pVTable);
    // Saved before the clean-up, because both unloading and tracing can change it.
    const DWORD error = GetLastError();
    // The handle is read only after success. After a failure a library loaded just for this call
    // is freed again, unless other contexts still need it.
    if (result) Shim().live.push_back(*phProv);
    else UnloadIfIdle();
    Trace("< CPAcquireContext");
    SetLastError(error);
    return result;
  } catch (...) {
    SetLastError(qem::Caught(__func__, NTE_FAIL));
    return FALSE;
  }
}

// Holds the lock throughout, so that the call, the removal from the list and the unloading can't
// mix with an acquire on another thread.
SHIM_API BOOL CPReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
  try {
    Trace("CPReleaseContext >");
    std::lock_guard guard(Shim().lock);
    BOOL result = FALSE;
    if (!Shim().implementation) {
      SetLastError(NTE_PROVIDER_DLL_FAIL);
    } else if (const auto entry = Bound<CPReleaseContextFn>("CPReleaseContext"); !entry) {
      SetLastError(static_cast<DWORD>(E_NOTIMPL));
    } else {
      result = entry(hProv, dwFlags);
    }
    const DWORD error = GetLastError();
    auto& live = Shim().live;
    // The handle leaves the list even when the implementation reported a failure, so a refused
    // release can't keep the library loaded. One entry goes per call.
    if (const auto at = std::find(live.begin(), live.end(), hProv); at != live.end()) live.erase(at);
    // Comes after the implementation's entry has returned, since that code lies in the library
    // being freed.
    UnloadIfIdle();
    Trace("< CPReleaseContext");
    SetLastError(error);
    return result;
  } catch (...) {
    SetLastError(qem::Caught(__func__, NTE_FAIL));
    return FALSE;
  }
}

// Writes one exported entry. CPDestroyKey, for example, returns
// Forward<CPDestroyKeyFn>("CPDestroyKey", false, 0, hProv, hKey). The function type is found by
// adding Fn to the name, so a new entry needs such a type as well.
#define QEM_SHIM_FORWARD(name, traced, param, params, args) \
  SHIM_API BOOL name params { return Forward<name##Fn>(#name, traced, param, QEM_UNPAREN args); }
// The argument list arrives in parentheses so that its commas don't split the macro's own
// arguments; this takes the parentheses off again.
#define QEM_UNPAREN(...) __VA_ARGS__

// In each use the last list must repeat the parameters in the order of the signature. The handle
// types are plain integers of the same size, so two swapped handles would compile without an
// error. The third argument is dwParam where it is traced and 0 elsewhere.
QEM_SHIM_FORWARD(CPGenKey, false, 0,
                 (HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey),
                 (hProv, Algid, dwFlags, phKey))
QEM_SHIM_FORWARD(CPDeriveKey, false, 0,
                 (HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags,
                  HCRYPTKEY* phKey),
                 (hProv, Algid, hBaseData, dwFlags, phKey))
QEM_SHIM_FORWARD(CPDestroyKey, false, 0, (HCRYPTPROV hProv, HCRYPTKEY hKey), (hProv, hKey))
QEM_SHIM_FORWARD(CPSetKeyParam, true, dwParam,
                 (HCRYPTPROV hProv, HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData,
                  DWORD dwFlags),
                 (hProv, hKey, dwParam, pbData, dwFlags))
QEM_SHIM_FORWARD(CPGetKeyParam, false, 0,
                 (HCRYPTPROV hProv, HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData,
                  DWORD* pdwDataLen, DWORD dwFlags),
                 (hProv, hKey, dwParam, pbData, pdwDataLen, dwFlags))
QEM_SHIM_FORWARD(CPSetProvParam, true, dwParam,
                 (HCRYPTPROV hProv, DWORD dwParam, const BYTE* pbData, DWORD dwFlags),
                 (hProv, dwParam, pbData, dwFlags))
QEM_SHIM_FORWARD(CPGetProvParam, true, dwParam,
                 (HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                  DWORD dwFlags),
                 (hProv, dwParam, pbData, pdwDataLen, dwFlags))
QEM_SHIM_FORWARD(CPSetHashParam, true, dwParam,
                 (HCRYPTPROV hProv, HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData,
                  DWORD dwFlags),
                 (hProv, hHash, dwParam, pbData, dwFlags))
QEM_SHIM_FORWARD(CPGetHashParam, true, dwParam,
                 (HCRYPTPROV hProv, HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData,
                  DWORD* pdwDataLen, DWORD dwFlags),
                 (hProv, hHash, dwParam, pbData, pdwDataLen, dwFlags))
QEM_SHIM_FORWARD(CPExportKey, false, 0,
                 (HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTKEY hPubKey, DWORD dwBlobType,
                  DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen),
                 (hProv, hKey, hPubKey, dwBlobType, dwFlags, pbData, pdwDataLen))
QEM_SHIM_FORWARD(CPImportKey, false, 0,
                 (HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                  DWORD dwFlags, HCRYPTKEY* phKey),
                 (hProv, pbData, dwDataLen, hPubKey, dwFlags, phKey))
QEM_SHIM_FORWARD(CPEncrypt, false, 0,
                 (HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags,
                  BYTE* pbData, DWORD* pdwDataLen, DWORD dwBufLen),
                 (hProv, hKey, hHash, Final, dwFlags, pbData, pdwDataLen, dwBufLen))
QEM_SHIM_FORWARD(CPDecrypt, false, 0,
                 (HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags,
                  BYTE* pbData, DWORD* pdwDataLen),
                 (hProv, hKey, hHash, Final, dwFlags, pbData, pdwDataLen))
QEM_SHIM_FORWARD(CPCreateHash, false, 0,
                 (HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                  HCRYPTHASH* phHash),
                 (hProv, Algid, hKey, dwFlags, phHash))
QEM_SHIM_FORWARD(CPHashData, false, 0,
                 (HCRYPTPROV hProv, HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen,
                  DWORD dwFlags),
                 (hProv, hHash, pbData, dwDataLen, dwFlags))
QEM_SHIM_FORWARD(CPHashSessionKey, false, 0,
                 (HCRYPTPROV hProv, HCRYPTHASH hHash, HCRYPTKEY hKey, DWORD dwFlags),
                 (hProv, hHash, hKey, dwFlags))
QEM_SHIM_FORWARD(CPSignHash, false, 0,
                 (HCRYPTPROV hProv, HCRYPTHASH hHash, DWORD dwKeySpec, LPCWSTR szDescription,
                  DWORD dwFlags, BYTE* pbSignature, DWORD* pdwSigLen),
                 (hProv, hHash, dwKeySpec, szDescription, dwFlags, pbSignature, pdwSigLen))
QEM_SHIM_FORWARD(CPDestroyHash, false, 0, (HCRYPTPROV hProv, HCRYPTHASH hHash), (hProv, hHash))
QEM_SHIM_FORWARD(CPVerifySignature, false, 0,
                 (HCRYPTPROV hProv, HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen,
                  HCRYPTKEY hPubKey, LPCWSTR szDescription, DWORD dwFlags),
                 (hProv, hHash, pbSignature, dwSigLen, hPubKey, szDescription, dwFlags))
QEM_SHIM_FORWARD(CPGenRandom, false, 0, (HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer),
                 (hProv, dwLen, pbBuffer))
QEM_SHIM_FORWARD(CPGetUserKey, false, 0,
                 (HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey),
                 (hProv, dwKeySpec, phUserKey))

SHIM_API HRESULT DllUnregisterServer();

namespace {

// The provider's name and type, from a verify-only context of the implementation.
HRESULT ReadProvider(std::string& name, DWORD& type) {
  // Uses the shim's own entries, so the context is listed while it is in use. Its release may
  // unload the implementation, so a caller must not use a function pointer fetched before this
  // call.
  HCRYPTPROV context = 0;
  // A verify-only context needs no key container, and the silent flag forbids any dialog during
  // registration.
  if (!CPAcquireContext(&context, nullptr, CRYPT_VERIFYCONTEXT | CRYPT_SILENT, nullptr))
    return AsHresult(GetLastError());
  char buffer[260] = {};
  // Both lengths go in as the room available and come back as the bytes written.
  DWORD length = sizeof buffer;
  DWORD typeLength = sizeof type;
  const bool read =
      CPGetProvParam(context, PP_NAME, reinterpret_cast<BYTE*>(buffer), &length, 0) &&
      CPGetProvParam(context, PP_PROVTYPE, reinterpret_cast<BYTE*>(&type), &typeLength, 0);
  // Kept before the release below, which sets the last error itself. The context is released
  // whether or not both reads succeeded.
  const DWORD error = GetLastError();
  (void)CPReleaseContext(context, 0);
  if (!read) return AsHresult(error);
  // Stops at the first zero, so the terminator does not become part of the registry key's name.
  name.assign(buffer, strnlen(buffer, sizeof buffer));
  return S_OK;
}

// The signature file beside the shim: 72 to 136 bytes, not all zero.
HRESULT ReadSignature(std::string& signature) {
  std::filesystem::path file = OwnPath();
  // qemcsp.dll leads to qemcsp.sig in the same folder.
  file.replace_extension(".sig");
  std::ifstream in(file, std::ios::binary);
  // A file that can't be opened gives the same error as one of the wrong size; only a fault during
  // reading is reported separately.
  if (!in) return static_cast<HRESULT>(NTE_BAD_SIGNATURE);
  signature.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return AsHresult(ERROR_READ_FAULT);
  if (signature.size() < kMinSignature || signature.size() > kMaxSignature ||
      std::all_of(signature.begin(), signature.end(), [](char c) { return c == 0; }))
    return static_cast<HRESULT>(NTE_BAD_SIGNATURE);
  return S_OK;
}

HRESULT WriteRegistration(const std::string& name, DWORD type) {
  std::string signature;
  // Comes before any registry access, so a missing or unfit signature leaves the registry
  // untouched.
  HRESULT hr = ReadSignature(signature);
  if (FAILED(hr)) return hr;
  HKEY key = nullptr;
  const std::string path = std::string(QEM_PROVIDER_KEY).append("\\").append(name);
  // Opens the key if it exists, so registering again overwrites the three values in place.
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return AsHresult(static_cast<DWORD>(rc));
  const std::string image = OwnPath().string();
  // The length of a REG_SZ value counts its terminating zero, hence the + 1.
  rc = RegSetValueExA(key, "Image Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                      static_cast<DWORD>(image.size() + 1));
  // Each value is written only if the one before succeeded, so rc keeps the first error. The key
  // is closed either way.
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueExA(key, "Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type),
                        sizeof type);
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueExA(key, "Signature", 0, REG_BINARY,
                        reinterpret_cast<const BYTE*>(signature.data()),
                        static_cast<DWORD>(signature.size()));
  (void)RegCloseKey(key);
  return rc == ERROR_SUCCESS ? S_OK : AsHresult(static_cast<DWORD>(rc));
}

}  // namespace

// Lets the implementation register itself first, then asks it for name and type and writes the
// provider's key.
SHIM_API HRESULT DllRegisterServer() {
  try {
    std::lock_guard guard(Shim().lock);
    if (!LoadImplementation()) return static_cast<HRESULT>(NTE_PROV_DLL_NOT_FOUND);
    HRESULT result = S_OK;
    // Has to run before ReadProvider, whose release may unload the library. An error from here
    // does not stop the steps below, but it is returned if they succeed.
    if (const auto own = Bound<HRESULT (*)()>("DllRegisterServer")) result = own();
    std::string name;
    DWORD type = 0;
    HRESULT hr = ReadProvider(name, type);
    if (SUCCEEDED(hr)) hr = WriteRegistration(name, type);
    if (FAILED(hr)) {
      // Nothing of a failed registration stays.
      (void)DllUnregisterServer();
      // The reason for the failure replaces the implementation's own result; what the clean-up
      // returned is ignored.
      result = hr;
    }
    UnloadIfIdle();
    return result;
  } catch (...) {
    return qem::Caught(__func__, static_cast<HRESULT>(NTE_FAIL));
  }
}

// Also serves as the clean-up of a failed registration, and then runs under the lock its caller
// already holds.
SHIM_API HRESULT DllUnregisterServer() {
  try {
    std::lock_guard guard(Shim().lock);
    if (!LoadImplementation()) {
      UnloadIfIdle();
      return static_cast<HRESULT>(NTE_PROV_DLL_NOT_FOUND);
    }
    HRESULT result = S_OK;
    // Called while the library is certain to be loaded, before ReadProvider can release it.
    if (const auto own = Bound<HRESULT (*)()>("DllUnregisterServer")) result = own();
    std::string name;
    DWORD type = 0;
    // The registry key bears the provider's name, which only the implementation can tell. Without
    // it no key is deleted and this error is returned, even if the implementation's own step
    // succeeded.
    const HRESULT hr = ReadProvider(name, type);
    if (FAILED(hr)) {
      UnloadIfIdle();
      return hr;
    }
    // Deletes the provider's key with everything below it. A key that is absent or can't be opened
    // does not change the result, which stays that of the implementation's own step.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, QEM_PROVIDER_KEY, 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
      (void)RegDeleteTreeA(key, name.c_str());
      (void)RegCloseKey(key);
    }
    UnloadIfIdle();
    return result;
  } catch (...) {
    return qem::Caught(__func__, static_cast<HRESULT>(NTE_FAIL));
  }
}
