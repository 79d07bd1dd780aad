// The module frame of qemP11: library lifecycle, information, the function list, sessions, the
// functions it does not offer, and GetData for the job server's caller check.

#include <cstring>

#include "p11/challenge/job_challenge.h"
#include "p11/job_bridge.h"
#include "p11/p11_entry.h"
#include "p11/p11_ids.h"
#include "p11/p11_settings.h"
#include "platform/automation/apartment.h"
#include "platform/os/random.h"

namespace p11 {

namespace {

constexpr char kLibraryDescription[] = "Varentek PKCS#11-API";
constexpr char kP15Support[] = "4444";

// A fresh session ID text for authentication signatures: a random decimal number.
std::string FreshSessionId() {
  unsigned short number = 0;
  if (!platform::FillRandom(&number, sizeof number))
    throw std::runtime_error("no random number for the session ID");
  return std::to_string(number % 32768u);
}

void ReadP15Settings(ModuleState& state) {
  const std::string ini = ModuleIniPath();
  state.p15Enabled = IniValue(ini, "P15DATAOBJECTS", "Support") == kP15Support;
  if (!state.p15Enabled) {
    state.p15ApplicationName.clear();
    return;
  }
  if (state.p15ApplicationName.empty())
    state.p15ApplicationName = IniValue(ini, "P15DATAOBJECTS", "Application");
  std::string description;
  state.p15Enabled = MachineRegistryText("Software\\Lotus\\Notes", "Description", description);
  if (state.p15Enabled && state.p15ApplicationName.empty())
    state.p15ApplicationName = description;
  if (!state.p15Enabled) state.p15ApplicationName.clear();
}

CK_RV Unsupported() noexcept {
  return Entry("unsupported", []() -> CK_RV { return CKR_FUNCTION_NOT_SUPPORTED; });
}

}  // namespace

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace p11

using namespace p11;

P11_API CK_RV C_Initialize(CK_VOID_PTR pInitArgs) {
  return EntryAnyState(__func__, [&]() -> CK_RV {
    (void)CoInitialize(nullptr);
    if (pInitArgs) {
      const auto* args = static_cast<const CK_C_INITIALIZE_ARGS*>(pInitArgs);
      if (args->pReserved) return CKR_ARGUMENTS_BAD;
      const int given = (args->CreateMutex != nullptr) + (args->DestroyMutex != nullptr) +
                        (args->LockMutex != nullptr) + (args->UnlockMutex != nullptr);
      if (given != 0 && given != 4) return CKR_ARGUMENTS_BAD;
      // The module locks with its own mutex; an application's mutex functions alone cannot be
      // used for that.
      if (given == 4 && !(args->flags & CKF_OS_LOCKING_OK)) return CKR_CANT_LOCK;
      // The module never starts a thread, so an application that forbids them (GnuTLS says
      // so) is served as well.
      if (args->flags & ~static_cast<CK_FLAGS>(CKF_OS_LOCKING_OK | CKF_LIBRARY_CANT_CREATE_OS_THREADS))
        return CKR_ARGUMENTS_BAD;
    }
    ModuleState& state = State();
    state.slotListRefresh = state.slotInfoRefresh = state.tokenInfoRefresh = 0;
    if (state.initialised) return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    state.sessionIdText = FreshSessionId();
    state.initialised = true;
    ReadP15Settings(state);
    state.slotEvent = true;
    state.awaitingStartPass = true;
    return CKR_OK;
  });
}

P11_API CK_RV C_Finalize(CK_VOID_PTR pReserved) {
  return EntryAnyState(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    ++state.finalizeCounter;
    if (!state.initialised) return CKR_CRYPTOKI_NOT_INITIALIZED;
    state.initialised = false;
    state.records.Clear();
    if (pReserved) return CKR_ARGUMENTS_BAD;
    CoUninitialize();
    return CKR_OK;
  });
}

P11_API CK_RV C_GetInfo(CK_INFO_PTR pInfo) {
  return Entry(__func__, [&]() -> CK_RV {
    if (!State().initialised) return CKR_CRYPTOKI_NOT_INITIALIZED;
    if (!pInfo) return CKR_ARGUMENTS_BAD;
    pInfo->cryptokiVersion = {2, 11};
    PadField(pInfo->manufacturerID, sizeof pInfo->manufacturerID, kManufacturer);
    pInfo->flags = 0;
    PadField(pInfo->libraryDescription, sizeof pInfo->libraryDescription, kLibraryDescription);
    pInfo->libraryVersion = {2, 0};
    return CKR_OK;
  });
}

P11_API CK_RV C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication,
                            CK_NOTIFY Notify, CK_SESSION_HANDLE_PTR phSession) {
  return Entry(__func__, [&]() -> CK_RV {
    if (!phSession) return CKR_ARGUMENTS_BAD;
    if (Notify) (void)Notify(*phSession, CKN_SURRENDER, pApplication);
    RefreshWhenPending();
    Records& records = State().records;
    if (!records.FindSlot(slotID)) return CKR_SLOT_ID_INVALID;
    if (!(flags & CKF_SERIAL_SESSION)) return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
    const SessionRecord* first = records.FirstSessionOfSlot(slotID);
    if (first && (first->info.flags & CKF_RW_SESSION) && (first->info.state & CKS_RW_SO_FUNCTIONS))
      return CKR_SESSION_READ_WRITE_SO_EXISTS;
    const TokenRecord* token = records.FindToken(slotID);
    if (!token) return CKR_TOKEN_NOT_PRESENT;
    if ((flags & CKF_RW_SESSION) && (token->info.flags & CKF_WRITE_PROTECTED))
      return CKR_TOKEN_WRITE_PROTECTED;
    auto session = std::make_unique<SessionRecord>();
    session->info.slotID = slotID;
    // A session opened while the application is logged in to the token starts logged in.
    session->info.state = records.StateOf(flags, slotID);
    session->info.flags = flags;
    session->handle = records.NextSessionHandle();
    *phSession = session->handle;
    records.sessions.push_back(std::move(session));
    return CKR_OK;
  });
}

P11_API CK_RV C_CloseSession(CK_SESSION_HANDLE hSession) {
  return Entry(__func__, [&]() -> CK_RV {
    return State().records.RemoveSession(hSession) ? CKR_OK : CKR_SESSION_HANDLE_INVALID;
  });
}

P11_API CK_RV C_CloseAllSessions(CK_SLOT_ID slotID) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    if (!state.initialised) return CKR_CRYPTOKI_NOT_INITIALIZED;
    RefreshWhenPending();
    if (!state.records.FindSlot(slotID)) return CKR_SLOT_ID_INVALID;
    if (!state.records.FindToken(slotID)) return CKR_TOKEN_NOT_PRESENT;
    return state.records.ClearSessionsOfSlot(slotID) ? CKR_OK : CKR_SLOT_ID_INVALID;
  });
}

P11_API CK_RV C_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo) {
  return Entry(__func__, [&]() -> CK_RV {
    if (!pInfo) return CKR_ARGUMENTS_BAD;
    const SessionRecord* session = State().records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    if (session->info.ulDeviceError == CKR_SESSION_CLOSED) return CKR_SESSION_CLOSED;
    *pInfo = session->info;
    return CKR_OK;
  });
}

// The functions the module does not offer.
#define P11_UNSUPPORTED(name, params) \
  P11_API CK_RV name params { return Unsupported(); }
P11_UNSUPPORTED(C_CancelFunction, (CK_SESSION_HANDLE))
P11_UNSUPPORTED(C_CopyObject, (CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG,
                               CK_OBJECT_HANDLE_PTR))
P11_UNSUPPORTED(C_DecryptDigestUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                        CK_ULONG_PTR))
P11_UNSUPPORTED(C_DecryptFinal, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_DecryptUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                  CK_ULONG_PTR))
P11_UNSUPPORTED(C_DecryptVerifyUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                        CK_ULONG_PTR))
P11_UNSUPPORTED(C_DeriveKey, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE,
                              CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR))
P11_UNSUPPORTED(C_Digest, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_DigestEncryptUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                        CK_ULONG_PTR))
P11_UNSUPPORTED(C_DigestFinal, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_DigestInit, (CK_SESSION_HANDLE, CK_MECHANISM_PTR))
P11_UNSUPPORTED(C_DigestKey, (CK_SESSION_HANDLE, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_DigestUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_Encrypt, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_EncryptFinal, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_EncryptInit, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_EncryptUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                  CK_ULONG_PTR))
P11_UNSUPPORTED(C_GenerateKey, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG,
                                CK_OBJECT_HANDLE_PTR))
P11_UNSUPPORTED(C_GenerateKeyPair, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR,
                                    CK_ULONG, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR,
                                    CK_OBJECT_HANDLE_PTR))
P11_UNSUPPORTED(C_GenerateRandom, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_GetFunctionStatus, (CK_SESSION_HANDLE))
P11_UNSUPPORTED(C_GetObjectSize, (CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ULONG_PTR))
P11_UNSUPPORTED(C_GetOperationState, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_InitPIN, (CK_SESSION_HANDLE, CK_UTF8CHAR_PTR, CK_ULONG))
P11_UNSUPPORTED(C_InitToken, (CK_SLOT_ID, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR))
P11_UNSUPPORTED(C_SeedRandom, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_SetOperationState, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE,
                                      CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_SignEncryptUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                      CK_ULONG_PTR))
P11_UNSUPPORTED(C_SignRecover, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                CK_ULONG_PTR))
P11_UNSUPPORTED(C_SignRecoverInit, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_UnwrapKey, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_BYTE_PTR,
                              CK_ULONG, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR))
P11_UNSUPPORTED(C_Verify, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_VerifyFinal, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_VerifyInit, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_VerifyRecover, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                  CK_ULONG_PTR))
P11_UNSUPPORTED(C_VerifyRecoverInit, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_VerifyUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_WrapKey, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE,
                            CK_OBJECT_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR))
#undef P11_UNSUPPORTED

P11_API CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList) {
  static CK_FUNCTION_LIST list;
  if (!ppFunctionList) return CKR_ARGUMENTS_BAD;
  list = CK_FUNCTION_LIST{
      {2, 11},
      C_Initialize, C_Finalize, C_GetInfo, C_GetFunctionList, C_GetSlotList, C_GetSlotInfo,
      C_GetTokenInfo, C_GetMechanismList, C_GetMechanismInfo, C_InitToken, C_InitPIN, C_SetPIN,
      C_OpenSession, C_CloseSession, C_CloseAllSessions, C_GetSessionInfo, C_GetOperationState,
      C_SetOperationState, C_Login, C_Logout, C_CreateObject, C_CopyObject, C_DestroyObject,
      C_GetObjectSize, C_GetAttributeValue, C_SetAttributeValue, C_FindObjectsInit,
      C_FindObjects, C_FindObjectsFinal, C_EncryptInit, C_Encrypt, C_EncryptUpdate,
      C_EncryptFinal, C_DecryptInit, C_Decrypt, C_DecryptUpdate, C_DecryptFinal, C_DigestInit,
      C_Digest, C_DigestUpdate, C_DigestKey, C_DigestFinal, C_SignInit, C_Sign, C_SignUpdate,
      C_SignFinal, C_SignRecoverInit, C_SignRecover, C_VerifyInit, C_Verify, C_VerifyUpdate,
      C_VerifyFinal, C_VerifyRecoverInit, C_VerifyRecover, C_DigestEncryptUpdate,
      C_DecryptDigestUpdate, C_SignEncryptUpdate, C_DecryptVerifyUpdate, C_GenerateKey,
      C_GenerateKeyPair, C_WrapKey, C_UnwrapKey, C_DeriveKey, C_SeedRandom, C_GenerateRandom,
      C_GetFunctionStatus, C_CancelFunction, C_WaitForSlotEvent};
  *ppFunctionList = &list;
  return CKR_OK;
}

// The job server's caller check: the challenge of the job this module opened.
P11_API DWORD GetData(LONG, VARIANT vDataId, LONG, VARIANT* pvValue, LONG* plResult) {
  return CqemAnswerCallerQuery(vDataId, pvValue, plResult);
}
