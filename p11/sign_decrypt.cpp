// Login, PIN change, signing and decryption: every card operation is a kernel job that names the
// key's container; the PIN is entered in the kernel's dialog or on the reader's pad.
#include <openssl/crypto.h>

#include <array>
#include <cstring>

#include "core/hash/sha_hash.h"
#include "p11/job_bridge.h"
#include "p11/p11_entry.h"
#include "p11/p11_ids.h"
#include "p11/p11_settings.h"
#include "p11/pkcs1_block.h"

namespace p11 {

namespace {

constexpr char kIsisMttProfile[] = "ISIS-MTT";
constexpr CK_ULONG kMinKeyBits = 512, kMaxKeyBits = 2048;
// A TLS client-authentication hash: MD5 and SHA-1 side by side.
constexpr size_t kTlsHashLength = 36;
constexpr size_t kSha256Length = 32;

constexpr unsigned char kSha1Prefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                         0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
constexpr unsigned char kSha256Prefix[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60,
                                           0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                           0x01, 0x05, 0x00, 0x04, 0x20};

struct Mechanism {
  CK_MECHANISM_TYPE type;
  CK_FLAGS flags;
};
// What the module completes with an RSA card key: signatures over a given DigestInfo or hash
// (CKM_RSA_PKCS) or over data it digests itself, and the decryption of a PKCS#1 v1.5 block.
// The key-pair generation, CKM_RSA_X_509, MD2 and MD5 rows are not served by any road, and
// encryption, verification, recovery and wrapping are functions the module does not offer.
constexpr std::array<Mechanism, 3> kMechanisms{{
    {CKM_RSA_PKCS, CKF_HW | CKF_SIGN | CKF_DECRYPT},
    {CKM_SHA1_RSA_PKCS, CKF_HW | CKF_SIGN},
    {CKM_SHA256_RSA_PKCS, CKF_HW | CKF_SIGN},
}};
// An ECDSA signature's length is not told by the key object: the largest curve's r and s.
constexpr CK_ULONG kEcSignatureBound = 2 * 66;
// A PKCS#1 v1.5 encryption block holds at most the modulus less eleven bytes of data.
constexpr CK_ULONG kPkcs1Overhead = 11;

std::string DigestInfo(DWORD kind, const unsigned char* prefix, size_t prefixLength,
                       std::string_view data) {
  CqemShaHash hash(kind);
  (void)hash.Update(data.data(), static_cast<DWORD>(data.size()));
  std::string out(reinterpret_cast<const char*>(prefix), prefixLength);
  std::string digest(hash.GetDigestSize(), '\0');
  (void)hash.FinalToBuffer(reinterpret_cast<BYTE*>(digest.data()));
  return out + digest;
}

std::string Sha256Info(std::string_view digest) {
  return std::string(reinterpret_cast<const char*>(kSha256Prefix), sizeof kSha256Prefix) +
         std::string(digest);
}

const std::string* ContainerOf(CK_OBJECT_HANDLE handle) {
  const ObjectRecord* key = State().records.FindObject(handle);
  if (!key) return nullptr;
  const Attribute* container = key->Find(kAttrContainer);
  return container ? &container->value : nullptr;
}

bool IsTrue(const ObjectRecord& object, CK_ATTRIBUTE_TYPE type) {
  const Attribute* a = object.Find(type);
  return a && a->value == std::string(1, CK_TRUE);
}

CK_ULONG UlongOf(const ObjectRecord& object, CK_ATTRIBUTE_TYPE type) {
  const Attribute* a = object.Find(type);
  CK_ULONG value = 0;
  if (a && a->value.size() == sizeof value) std::memcpy(&value, a->value.data(), sizeof value);
  return value;
}

// The checks every Init makes on its key: a private key of the session's slot, the mechanism
// one this module completes with that key, the key's use permitted, a login where the key is
// private.
CK_RV CheckKey(const SessionRecord& session, CK_OBJECT_HANDLE handle, CK_MECHANISM_TYPE mechanism,
               CK_ATTRIBUTE_TYPE use) {
  const ObjectRecord* key = State().records.FindObject(handle);
  if (!key || key->slotId != session.info.slotID ||
      UlongOf(*key, CKA_CLASS) != CKO_PRIVATE_KEY || !key->Find(kAttrContainer))
    return CKR_KEY_HANDLE_INVALID;
  const bool ec = UlongOf(*key, CKA_KEY_TYPE) == CKK_EC;
  bool served = false;
  if (use == CKA_DECRYPT)
    served = !ec && mechanism == CKM_RSA_PKCS;
  else if (ec)
    served = mechanism == CKM_ECDSA;
  else
    for (const Mechanism& m : kMechanisms) served = served || (m.type == mechanism && (m.flags & CKF_SIGN));
  if (!served) return CKR_MECHANISM_INVALID;
  if (!IsTrue(*key, use)) return CKR_KEY_FUNCTION_NOT_PERMITTED;
  const CK_STATE state = session.info.state;
  const bool loggedIn = state == CKS_RO_USER_FUNCTIONS || state == CKS_RW_USER_FUNCTIONS ||
                        state == CKS_RW_SO_FUNCTIONS;
  if (IsTrue(*key, CKA_PRIVATE) && !loggedIn) return CKR_USER_NOT_LOGGED_IN;
  return CKR_OK;
}

// The length a signature with the key has: the modulus length (an upper bound for ECDSA).
CK_ULONG SignatureLength(CK_OBJECT_HANDLE handle) {
  const ObjectRecord* key = State().records.FindObject(handle);
  if (!key) return 0;
  if (UlongOf(*key, CKA_KEY_TYPE) == CKK_EC) return kEcSignatureBound;
  const Attribute* modulus = key->Find(CKA_MODULUS);
  return modulus ? modulus->value.size() : 0;
}

// The PKCS#11 length convention before any job runs: a null buffer asks for the length, a
// short one is told it; both leave the operation active. CKR_OK with `run` set when the buffer
// holds `needed` bytes and the job may start.
CK_RV LengthFirst(CK_ULONG needed, const CK_BYTE* out, CK_ULONG_PTR outLength, bool& run) {
  run = false;
  if (!out) {
    *outLength = needed;
    return CKR_OK;
  }
  if (*outLength < needed) {
    *outLength = needed;
    return CKR_BUFFER_TOO_SMALL;
  }
  run = true;
  return CKR_OK;
}

CK_RV CopyOut(const std::string& bytes, CK_BYTE_PTR out, CK_ULONG_PTR outLength) {
  if (!outLength) return CKR_ARGUMENTS_BAD;
  if (*outLength < bytes.size()) {
    *outLength = bytes.size();
    return CKR_BUFFER_TOO_SMALL;
  }
  std::memcpy(out, bytes.data(), bytes.size());
  *outLength = bytes.size();
  return CKR_OK;
}

// The signing job on the prepared data: its signature, or CKR_FUNCTION_FAILED.
CK_RV SignPrepared(CK_OBJECT_HANDLE key, const std::string& prepared, bool authentication,
                   std::string& signature) {
  const std::string* container = ContainerOf(key);
  if (!container) return CKR_FUNCTION_FAILED;
  JobRun job;
  if (!job.Create()) return CKR_FUNCTION_FAILED;
  DWORD status;
  if (authentication) {
    status = job.Open(QEMJOB_JOB_SIGNDIGEST_AUTH, false);
    if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_JOB_SESSION, State().sessionIdText);
    if (status == QEM_S_OK) status = job.Challenge();
  } else {
    status = job.Open(QEMJOB_JOB_SIGN_DIGEST);
  }
  if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_TOKEN_CONTAINER, *container);
  if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_INPUTDATA, Base64Encode(prepared));
  if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_INPUTFILENAME, "");
  if (status == QEM_S_OK) status = job.PutNumber(QEMJOB_NP_SIGNATUREFORMAT, kSignatureFormatRaw);
  if (status == QEM_S_OK) status = job.Run(prepared.size() == kTlsHashLength ? kDoJobTlsHash : 0);
  std::string text;
  if (status == QEM_S_OK) status = job.GetText(QEMJOB_NP_OUTPUTDATA, text);
  if (status != QEM_S_OK || !Base64Decode(text, signature) || signature.empty())
    return CKR_FUNCTION_FAILED;
  return CKR_OK;
}

// The data C_Sign hands the kernel for the session's mechanism; authentication for the jobs
// that sign a given hash with the session's ID.
CK_RV Prepare(CK_MECHANISM_TYPE mechanism, std::string_view data, std::string& prepared,
              bool& authentication) {
  authentication = false;
  switch (mechanism) {
    case CKM_SHA1_RSA_PKCS:
      prepared = DigestInfo(CqemShaHash::kSha1, kSha1Prefix, sizeof kSha1Prefix, data);
      return CKR_OK;
    case CKM_SHA256_RSA_PKCS:
      prepared = DigestInfo(CqemShaHash::kSha256, kSha256Prefix, sizeof kSha256Prefix, data);
      return CKR_OK;
    case CKM_ECDSA:
      prepared = data.size() == kSha256Length ? Sha256Info(data) : std::string(data);
      return CKR_OK;
    case CKM_RSA_PKCS:
      prepared = data;
      authentication = true;
      return CKR_OK;
    default:
      prepared = data;
      authentication = data.size() == kTlsHashLength;
      return CKR_OK;
  }
}

}  // namespace

}  // namespace p11

using namespace p11;

P11_API CK_RV C_Login(CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin,
                      CK_ULONG ulPinLen) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    const SessionRecord* session = state.records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    if (!pPin && ulPinLen) return CKR_ARGUMENTS_BAD;
    if (userType != CKU_USER && userType != CKU_SO) return CKR_USER_TYPE_INVALID;
    const bool isisMtt = IniValue(ModuleIniPath(), "Profiles", "Default") == kIsisMttProfile;
    // The default profile takes no PIN from the application: the kernel asks for it.
    if (!isisMtt && pPin && (ulPinLen != 0 || pPin[0] != 0)) return CKR_ARGUMENTS_BAD;
    const CK_SLOT_ID slotId = session->info.slotID;
    // The login is the application's: one that stands is not verified again.
    if (const auto user = state.records.LoginOf(slotId))
      return *user == userType ? CKR_USER_ALREADY_LOGGED_IN : CKR_USER_ANOTHER_ALREADY_LOGGED_IN;
    const SlotRecord* slot = state.records.FindSlot(slotId);
    if (isisMtt) {
      // The card always verifies: a PIN the module compared itself would be a PIN built in.
      if (!slot) return CKR_FUNCTION_FAILED;
      const DWORD verified = DoJobVerifyPin(slot->readerName.Get(), "SIGG;", "SigG-PIN");
      if (verified == QEM_E_SC_WRONG_PIN) return CKR_PIN_INCORRECT;
      if (verified != QEM_S_OK) return CKR_FUNCTION_FAILED;
      state.records.SetLogin(slotId, userType);
      return CKR_OK;
    }
    TokenRecord* token = state.records.FindToken(slotId);
    if (!token) return CKR_FUNCTION_FAILED;
    if (token->p15Supported) {
      if (!slot) return CKR_FUNCTION_FAILED;
      const char* reference = userType == CKU_SO ? "02;" : "01;";
      if (userType == CKU_USER &&
          std::string_view(reinterpret_cast<const char*>(token->info.label), 32)
                  .find("D4UreZed") != std::string_view::npos)
        reference = "GLOBAL0;";
      const DWORD verified = DoJobVerifyPin(slot->readerName.Get(), reference);
      if (verified == QEM_E_SC_WRONG_PIN) return CKR_PIN_INCORRECT;
      if (verified != QEM_S_OK) return CKR_FUNCTION_FAILED;
      token->info.flags &= ~static_cast<CK_FLAGS>(CKF_WRITE_PROTECTED);
    }
    state.records.SetLogin(slotId, userType);
    return CKR_OK;
  });
}

P11_API CK_RV C_Logout(CK_SESSION_HANDLE hSession) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    const SessionRecord* session = state.records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    const CK_SLOT_ID slotId = session->info.slotID;
    // Without a login there is nothing to end.
    if (!state.records.LoginOf(slotId)) return CKR_USER_NOT_LOGGED_IN;
    const TokenRecord* token = state.records.FindToken(slotId);
    const SlotRecord* slot = state.records.FindSlot(slotId);
    if (token && token->p15Supported && slot) {
      std::string logout, response;
      (void)DoJobTransmit(slot->readerName.Get(), logout, response, false);
    }
    // The login ends for every session of the application with the token.
    state.records.EndLogin(slotId);
    return CKR_OK;
  });
}

P11_API CK_RV C_SetPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR,
                       CK_ULONG) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    const SessionRecord* session = state.records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    // Any session may ask: a signature card's token is write-protected, so its sessions are
    // read-only, and the kernel's dialog asks for both PINs itself.
    const SlotRecord* slot = state.records.FindSlot(session->info.slotID);
    if (!slot) return CKR_SLOT_ID_INVALID;
    JobRun job;
    DWORD status = job.Open(QEMJOB_JOB_CHANGEPIN);
    if (status == QEM_S_OK) status = job.Put(QEMJOB_NP_SCT_NAME, slot->readerName.Get());
    if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_PIN_DISPLAYNAME, "Signatur-PIN");
    if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_PIN_LIST, "SIGG;");
    if (status == QEM_S_OK) status = job.Run(0);
    return status == QEM_S_OK ? CKR_OK : CKR_FUNCTION_FAILED;
  });
}

P11_API CK_RV C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                         CK_OBJECT_HANDLE hKey) {
  return Entry(__func__, [&]() -> CK_RV {
    if (!pMechanism) return CKR_ARGUMENTS_BAD;
    SessionRecord* session = State().records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    if (session->signing) return CKR_OPERATION_ACTIVE;
    const CK_RV checked = CheckKey(*session, hKey, pMechanism->mechanism, CKA_SIGN);
    if (checked != CKR_OK) return checked;
    session->signMechanism = pMechanism->mechanism;
    session->mechanismParameter =
        pMechanism->pParameter ? std::string(static_cast<const char*>(pMechanism->pParameter),
                                             pMechanism->ulParameterLen)
                               : std::string();
    session->signParts.clear();
    session->signKey = hKey;
    session->signing = true;
    return CKR_OK;
  });
}

namespace {

// Signs `data` under the session's signature and ends it, unless the call only asks for the
// length (a null or short buffer), which starts no job.
CK_RV SignAndEnd(SessionRecord& session, std::string_view data, CK_BYTE_PTR pSignature,
                 CK_ULONG_PTR pulSignatureLen) {
  bool run = false;
  const CK_RV asked =
      LengthFirst(SignatureLength(session.signKey), pSignature, pulSignatureLen, run);
  if (!run) return asked;
  // From here the call ends the operation, whatever it answers.
  session.signing = false;
  std::string prepared, signature;
  bool authentication = false;
  CK_RV rv = Prepare(session.signMechanism, data, prepared, authentication);
  if (rv == CKR_OK) rv = SignPrepared(session.signKey, prepared, authentication, signature);
  session.signParts.clear();
  if (rv != CKR_OK) return rv;
  return CopyOut(signature, pSignature, pulSignatureLen);
}

}  // namespace

P11_API CK_RV C_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,
                     CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  return Entry(__func__, [&]() -> CK_RV {
    SessionRecord* session = State().records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    if (!session->signing) return CKR_OPERATION_NOT_INITIALIZED;
    if ((!pData && ulDataLen) || !pulSignatureLen) {
      session->signing = false;
      return CKR_ARGUMENTS_BAD;
    }
    return SignAndEnd(*session,
                      std::string_view(reinterpret_cast<const char*>(pData), pData ? ulDataLen : 0),
                      pSignature, pulSignatureLen);
  });
}

P11_API CK_RV C_SignUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return Entry(__func__, [&]() -> CK_RV {
    SessionRecord* session = State().records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    if (!session->signing) return CKR_OPERATION_NOT_INITIALIZED;
    if (!pPart && ulPartLen) {
      session->signing = false;
      return CKR_ARGUMENTS_BAD;
    }
    // The parts are signed as one message: the digest is taken over all of them at the end.
    if (pPart) session->signParts.append(reinterpret_cast<const char*>(pPart), ulPartLen);
    return CKR_OK;
  });
}

P11_API CK_RV C_SignFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature,
                          CK_ULONG_PTR pulSignatureLen) {
  return Entry(__func__, [&]() -> CK_RV {
    SessionRecord* session = State().records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    if (!session->signing) return CKR_OPERATION_NOT_INITIALIZED;
    if (!pulSignatureLen) {
      session->signing = false;
      return CKR_ARGUMENTS_BAD;
    }
    // All parts are one message: prepared and signed as C_Sign does with the whole.
    const std::string parts = session->signParts;
    return SignAndEnd(*session, parts, pSignature, pulSignatureLen);
  });
}

P11_API CK_RV C_DecryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                            CK_OBJECT_HANDLE hKey) {
  return Entry(__func__, [&]() -> CK_RV {
    SessionRecord* session = State().records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    if (!pMechanism) return CKR_ARGUMENTS_BAD;
    if (session->decrypting) return CKR_OPERATION_ACTIVE;
    const CK_RV checked = CheckKey(*session, hKey, pMechanism->mechanism, CKA_DECRYPT);
    if (checked != CKR_OK) return checked;
    session->decryptKey = hKey;
    session->decrypting = true;
    return CKR_OK;
  });
}

P11_API CK_RV C_Decrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData,
                        CK_ULONG ulEncryptedDataLen, CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    SessionRecord* session = state.records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    if (!session->decrypting) return CKR_OPERATION_NOT_INITIALIZED;
    const ObjectRecord* keyObject = state.records.FindObject(session->decryptKey);
    const Attribute* modulus = keyObject ? keyObject->Find(CKA_MODULUS) : nullptr;
    const CK_ULONG modulusLength = modulus ? modulus->value.size() : 0;
    if (!pulDataLen) {
      session->decrypting = false;
      return CKR_ARGUMENTS_BAD;
    }
    if (!pEncryptedData) {
      session->decrypting = false;
      return CKR_ENCRYPTED_DATA_INVALID;
    }
    if (ulEncryptedDataLen != modulusLength) {
      session->decrypting = false;
      return CKR_ENCRYPTED_DATA_LEN_RANGE;
    }
    // The data is at most the modulus less the block's padding: known without the card.
    bool run = false;
    const CK_RV asked = LengthFirst(modulusLength > kPkcs1Overhead ? modulusLength - kPkcs1Overhead : 0,
                                    pData, pulDataLen, run);
    if (!run) return asked;
    session->decrypting = false;
    const std::string* container = ContainerOf(session->decryptKey);
    if (!container) return CKR_FUNCTION_FAILED;
    JobRun job;
    DWORD status = job.Open(QEMJOB_JOB_SIGGSIGNATURE);
    if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_TOKEN_CONTAINER, *container);
    if (status == QEM_S_OK)
      status = job.PutText(QEMJOB_NP_INPUTDATA,
                           Base64Encode(std::string_view(
                               reinterpret_cast<const char*>(pEncryptedData), ulEncryptedDataLen)));
    if (status == QEM_S_OK) status = job.Run(kDoJobRawData);
    std::string text, block;
    if (status == QEM_S_OK) status = job.GetText(QEMJOB_NP_OUTPUTDATA, text);
    if (status != QEM_S_OK || !Base64Decode(text, block)) return CKR_FUNCTION_FAILED;
    // A card answers the raw block, checked here; a token that removes the padding itself (the
    // soft token) answers fewer bytes than its modulus, and those are the data.
    std::string data;
    const bool unpadded = block.size() < modulusLength ? (data = block, true)
                                                       : UnpadEncryptionBlock(block, data);
    OPENSSL_cleanse(block.data(), block.size());
    if (!unpadded) return CKR_ENCRYPTED_DATA_INVALID;
    const CK_RV rv = CopyOut(data, pData, pulDataLen);
    OPENSSL_cleanse(data.data(), data.size());
    return rv;
  });
}

P11_API CK_RV C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList,
                                 CK_ULONG_PTR pulCount) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    RefreshWhenPending();
    if (!state.records.FindSlot(slotID)) return CKR_SLOT_ID_INVALID;
    if (!state.records.FindToken(slotID)) return CKR_TOKEN_NOT_PRESENT;
    if (!pulCount) return CKR_ARGUMENTS_BAD;
    if (!pMechanismList) {
      *pulCount = kMechanisms.size();
      return CKR_OK;
    }
    if (*pulCount < kMechanisms.size()) {
      *pulCount = kMechanisms.size();
      return CKR_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < kMechanisms.size(); ++i) pMechanismList[i] = kMechanisms[i].type;
    *pulCount = kMechanisms.size();
    return CKR_OK;
  });
}

P11_API CK_RV C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type,
                                 CK_MECHANISM_INFO_PTR pInfo) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    RefreshWhenPending();
    if (!state.records.FindSlot(slotID)) return CKR_SLOT_ID_INVALID;
    if (!state.records.FindToken(slotID)) return CKR_TOKEN_NOT_PRESENT;
    if (!pInfo) return CKR_ARGUMENTS_BAD;
    for (const Mechanism& m : kMechanisms)
      if (m.type == type) {
        *pInfo = {kMinKeyBits, kMaxKeyBits, m.flags};
        return CKR_OK;
      }
    return CKR_MECHANISM_INVALID;
  });
}
