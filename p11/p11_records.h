// The records qemP11 answers from: one slot per reader, one token per card, one session per open
// session, one object per certificate, key or data object, and the lists that own them.
#pragma once

#include <p11-kit/pkcs11.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/owned_variant.h"

namespace p11 {

// The texts every slot and token shows.
inline constexpr char kManufacturer[] = "Varentek Quillbox GmbH";

// Copies text into a blank-padded field of the standard's structures (cut when longer).
void PadField(unsigned char* field, size_t size, std::string_view text) noexcept;

struct Attribute {
  CK_ATTRIBUTE_TYPE type = 0;
  std::string value;
};

struct SlotRecord {
  CK_SLOT_INFO info{};
  platform::OwnedVariant readerName;  // VT_BSTR, sent with every job about this reader
  platform::OwnedVariant cardSession;
  CK_SLOT_ID slotId = 0;
};

struct TokenRecord {
  CK_TOKEN_INFO info{};
  CK_SLOT_ID slotId = 0;
  bool recognised = false;
  bool p15Supported = false;
};

// Operations are per session: one session's search, signature or decryption never meets
// another's.
struct SessionRecord {
  CK_SESSION_INFO info{};  // ulDeviceError 0xB0 marks a session whose token was read anew
  CK_MECHANISM_TYPE signMechanism = 0;
  std::string mechanismParameter;
  CK_SESSION_HANDLE handle = 0;
  // The search begun by C_FindObjectsInit: its template and cursor. It stays begun, also once
  // it has given every object, until C_FindObjectsFinal.
  bool finding = false;
  std::vector<Attribute> findTemplate;
  size_t findCursor = 0;
  // The signature begun by C_SignInit: its key, and the parts of a multi-part signature,
  // signed as one message by C_SignFinal.
  bool signing = false;
  CK_OBJECT_HANDLE signKey = CK_INVALID_HANDLE;
  std::string signParts;
  // The decryption begun by C_DecryptInit.
  bool decrypting = false;
  CK_OBJECT_HANDLE decryptKey = CK_INVALID_HANDLE;
};

// A user logged in to the token of a slot: the login is the application's, so every session of
// the slot is in the user's state, also those opened later.
struct LoginRecord {
  CK_SLOT_ID slotId = 0;
  CK_USER_TYPE user = CKU_USER;
};

struct ObjectRecord {
  std::vector<Attribute> attributes;
  CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
  CK_SESSION_HANDLE session = static_cast<CK_SESSION_HANDLE>(-1);
  CK_SLOT_ID slotId = 0;

  const Attribute* Find(CK_ATTRIBUTE_TYPE type) const noexcept;
  void Add(CK_ATTRIBUTE_TYPE type, std::string value) { attributes.push_back({type, std::move(value)}); }
  void AddBool(CK_ATTRIBUTE_TYPE type, bool value) { Add(type, std::string(1, value ? 1 : 0)); }
  void AddUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG value);
  // True when an attribute of this type has exactly these bytes.
  bool Matches(CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length) const noexcept;
  // Fills the template from the attributes: CKR_ATTRIBUTE_TYPE_INVALID when none was found,
  // CKR_BUFFER_TOO_SMALL when a given buffer was short (that entry gets
  // CK_UNAVAILABLE_INFORMATION), else CKR_OK.
  CK_RV GetValues(CK_ATTRIBUTE* attributes, CK_ULONG count) const noexcept;
};

class Records {
 public:
  std::vector<std::unique_ptr<SlotRecord>> slots;
  std::vector<std::unique_ptr<TokenRecord>> tokens;
  std::vector<std::unique_ptr<SessionRecord>> sessions;
  std::vector<std::unique_ptr<ObjectRecord>> objects;
  std::vector<LoginRecord> logins;

  SlotRecord* FindSlot(CK_SLOT_ID id) const noexcept;
  TokenRecord* FindToken(CK_SLOT_ID id) const noexcept;
  SessionRecord* FindSession(CK_SESSION_HANDLE handle) const noexcept;
  SessionRecord* FirstSessionOfSlot(CK_SLOT_ID id) const noexcept;
  ObjectRecord* FindObject(CK_OBJECT_HANDLE handle) const noexcept;

  void RemoveObjectsOfSlot(CK_SLOT_ID id);
  bool RemoveObject(CK_OBJECT_HANDLE handle);
  // Closes every session of the slot, which ends its login; true when there was one.
  bool ClearSessionsOfSlot(CK_SLOT_ID id);
  // Closes the session; closing the slot's last one ends its login.
  bool RemoveSession(CK_SESSION_HANDLE handle);
  void MarkSessionsOfSlot(CK_ULONG value, CK_SLOT_ID id) noexcept;
  // The handles of the slot's objects that match every template entry, in list order.
  std::vector<CK_OBJECT_HANDLE> Matching(CK_SLOT_ID slot,
                                         const std::vector<Attribute>& templ) const;
  void Clear() noexcept;

  // The user logged in to the slot's token, if any.
  std::optional<CK_USER_TYPE> LoginOf(CK_SLOT_ID id) const noexcept;
  // Logs the user in to the slot's token: each of its sessions takes the user's state.
  void SetLogin(CK_SLOT_ID id, CK_USER_TYPE user);
  // Ends the slot's login: each of its sessions is public again.
  void EndLogin(CK_SLOT_ID id) noexcept;
  // The state of a session with these flags on the slot: public, or the logged-in user's (a
  // read-only session CKS_RO_USER_FUNCTIONS for either user, a read/write one
  // CKS_RW_USER_FUNCTIONS or CKS_RW_SO_FUNCTIONS).
  CK_STATE StateOf(CK_FLAGS flags, CK_SLOT_ID id) const noexcept;

  // Handles are never given twice in one process.
  CK_SESSION_HANDLE NextSessionHandle() noexcept { return ++m_sessionCounter; }
  CK_OBJECT_HANDLE NextObjectHandle() noexcept { return ++m_objectCounter; }

 private:
  CK_SESSION_HANDLE m_sessionCounter = 0;
  CK_OBJECT_HANDLE m_objectCounter = 0;
};

}  // namespace p11
