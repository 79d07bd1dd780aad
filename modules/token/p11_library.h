// CqemP11Library: one PKCS#11 library loaded by path, with the Cryptoki functions the PKCS#11
// token module calls. Each function comes from the library's function list when that has it,
// else from the library's export of the standard name. The structures are the native Cryptoki
// ABI of this platform (pkcs11.h as Debian ships it), not the 1-byte packing of Windows.
#pragma once

#include <p11-kit/pkcs11.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/os/types.h"

class CqemP11Library {
 public:
  // Loads the library: a path without a folder goes through the platform's library search.
  // Null when it does not load.
  static std::shared_ptr<CqemP11Library> Load(const std::string& path);
  // C_Finalize when Start initialised the library, then the library is freed.
  ~CqemP11Library();
  CqemP11Library(const CqemP11Library&) = delete;
  CqemP11Library& operator=(const CqemP11Library&) = delete;

  // C_Initialize (no arguments) and C_GetInfo, each where the library has it; false when either
  // answers an error. A library already initialised in this process (by another driver
  // section naming it) counts as started, but is finalised only by the one that started it.
  bool Start();

  // A Cryptoki call under the lock of all libraries: they are initialised without locking
  // arguments, so none of them need be safe for calls from two threads at once.
  template <class Function, class... Args>
  CK_RV Call(Function function, Args... args) const {
    if (!function) return CKR_FUNCTION_NOT_SUPPORTED;
    std::lock_guard lock(CallLock());
    return function(args...);
  }

  CK_FUNCTION_LIST* m_list = nullptr;  // null when C_GetFunctionList is missing or fails
  CK_C_Initialize m_initialize = nullptr;
  CK_C_Finalize m_finalize = nullptr;
  CK_C_GetInfo m_getInfo = nullptr;
  CK_C_GetSlotList m_getSlotList = nullptr;
  CK_C_GetSlotInfo m_getSlotInfo = nullptr;
  CK_C_GetTokenInfo m_getTokenInfo = nullptr;
  CK_C_OpenSession m_openSession = nullptr;
  CK_C_CloseSession m_closeSession = nullptr;
  CK_C_Login m_login = nullptr;
  CK_C_Logout m_logout = nullptr;
  CK_C_GetAttributeValue m_getAttributeValue = nullptr;
  CK_C_FindObjectsInit m_findObjectsInit = nullptr;
  CK_C_FindObjects m_findObjects = nullptr;
  CK_C_FindObjectsFinal m_findObjectsFinal = nullptr;
  CK_C_SignInit m_signInit = nullptr;
  CK_C_Sign m_sign = nullptr;
  CK_C_DecryptInit m_decryptInit = nullptr;
  CK_C_Decrypt m_decrypt = nullptr;

  // The lock of every Cryptoki call. An owner whose destructor releases libraries calls it
  // once before, so the lock outlives it.
  static std::mutex& CallLock();

 private:
  CqemP11Library() = default;

  HMODULE m_handle = nullptr;
  bool m_started = false;
};
