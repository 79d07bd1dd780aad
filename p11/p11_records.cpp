/*
 * Looks up, matches and removes the module's slot, token, session, object and login records, and
 * keeps session states in step with logins. The lists own their records; lookups scan them in
 * order and hand out plain pointers that die with the record. Attribute values are raw byte
 * strings, which Matching compares and GetValues copies out. SetLogin and EndLogin change the
 * login list first and then recompute the slot's session states through StateOf, which reads that
 * list. Nothing here takes a lock.
 */
#include "p11/p11_records.h"

#include <algorithm>
#include <cstring>

namespace p11 {

namespace {

// The return type only names what front().get() would give and never calls it, so an empty list is
// fine and yields null.
template <class List, class Pred>
auto FirstOf(const List& list, Pred pred) noexcept -> decltype(list.front().get()) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return pred(*r); });
  return it == list.end() ? nullptr : it->get();
}

}  // namespace

// The field gets no terminating null: 12 characters in a 16-byte field are followed by 4 blanks,
// and of 40 characters a 32-byte field keeps the first 32.
void PadField(unsigned char* field, size_t size, std::string_view text) noexcept {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// The pointer goes into the attribute vector, so a later Add can invalidate it.
const Attribute* ObjectRecord::Find(CK_ATTRIBUTE_TYPE type) const noexcept {
  for (const Attribute& a : attributes)
    if (a.type == type) return &a;
  return nullptr;
}

// Stores the number's bytes as they lie in memory, the form a caller's CK_ULONG template value
// has, so Matches can compare them directly.
void ObjectRecord::AddUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG value) {
  Add(type, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

bool ObjectRecord::Matches(CK_ATTRIBUTE_TYPE type, const void* value,
                           CK_ULONG length) const noexcept {
  // Equal length and bytes: a value that merely begins with the template's would let a short
  // CKA_ID find another card's key.
  for (const Attribute& a : attributes)
    if (a.type == type && a.value.size() == length &&
        (length == 0 || std::memcmp(a.value.data(), value, length) == 0))
      return true;
  return false;
}

// An entry without a buffer only learns the length it needs. A short buffer does not end the loop,
// so the entries after it are still filled.
CK_RV ObjectRecord::GetValues(CK_ATTRIBUTE* templ, CK_ULONG count) const noexcept {
  if (!templ || count == 0) return CKR_ARGUMENTS_BAD;
  bool anyFound = false;
  bool tooSmall = false;
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_ATTRIBUTE& entry = templ[i];
    const Attribute* a = Find(entry.type);
    if (!a) {
      entry.ulValueLen = 0;
      continue;
    }
    anyFound = true;
    if (entry.pValue) {
      if (entry.ulValueLen < a->value.size()) {
        entry.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        tooSmall = true;
        continue;
      }
      std::memcpy(entry.pValue, a->value.data(), a->value.size());
    }
    entry.ulValueLen = a->value.size();
  }
  if (!anyFound) return CKR_ATTRIBUTE_TYPE_INVALID;
  return tooSmall ? CKR_BUFFER_TOO_SMALL : CKR_OK;
}

SlotRecord* Records::FindSlot(CK_SLOT_ID id) const noexcept {
  return FirstOf(slots, [&](const SlotRecord& s) { return s.slotId == id; });
}

TokenRecord* Records::FindToken(CK_SLOT_ID id) const noexcept {
  return FirstOf(tokens, [&](const TokenRecord& t) { return t.slotId == id; });
}

SessionRecord* Records::FindSession(CK_SESSION_HANDLE handle) const noexcept {
  return FirstOf(sessions, [&](const SessionRecord& s) { return s.handle == handle; });
}

SessionRecord* Records::FirstSessionOfSlot(CK_SLOT_ID id) const noexcept {
  return FirstOf(sessions, [&](const SessionRecord& s) { return s.info.slotID == id; });
}

ObjectRecord* Records::FindObject(CK_OBJECT_HANDLE handle) const noexcept {
  return FirstOf(objects, [&](const ObjectRecord& o) { return o.handle == handle; });
}

void Records::RemoveObjectsOfSlot(CK_SLOT_ID id) {
  std::erase_if(objects, [&](const auto& o) { return o->slotId == id; });
}

bool Records::RemoveObject(CK_OBJECT_HANDLE handle) {
  return std::erase_if(objects, [&](const auto& o) { return o->handle == handle; }) > 0;
}

// The login ends even when the slot has no session; the result speaks of sessions only.
bool Records::ClearSessionsOfSlot(CK_SLOT_ID id) {
  EndLogin(id);
  return std::erase_if(sessions, [&](const auto& s) { return s->info.slotID == id; }) > 0;
}

bool Records::RemoveSession(CK_SESSION_HANDLE handle) {
  const SessionRecord* session = FindSession(handle);
  if (!session) return false;
  // Copied before the erase, which destroys the record that session points to.
  const CK_SLOT_ID slot = session->info.slotID;
  std::erase_if(sessions, [&](const auto& s) { return s->handle == handle; });
  // The login lasts while the application has a session with the token.
  if (!FirstSessionOfSlot(slot)) EndLogin(slot);
  return true;
}

void Records::MarkSessionsOfSlot(CK_ULONG value, CK_SLOT_ID id) noexcept {
  for (auto& s : sessions)
    if (s->info.slotID == id) s->info.ulDeviceError = value;
}

std::vector<CK_OBJECT_HANDLE> Records::Matching(CK_SLOT_ID slot,
                                                const std::vector<Attribute>& templ) const {
  // An empty template matches each object of the slot.
  std::vector<CK_OBJECT_HANDLE> out;
  for (const auto& o : objects) {
    if (o->slotId != slot) continue;
    const bool all = std::all_of(templ.begin(), templ.end(), [&](const Attribute& a) {
      return o->Matches(a.type, a.value.data(), a.value.size());
    });
    if (all) out.push_back(o->handle);
  }
  return out;
}

// The handle counters are kept, so handles given out before are not reused.
void Records::Clear() noexcept {
  objects.clear();
  slots.clear();
  tokens.clear();
  sessions.clear();
  logins.clear();
}

std::optional<CK_USER_TYPE> Records::LoginOf(CK_SLOT_ID id) const noexcept {
  for (const LoginRecord& login : logins)
    if (login.slotId == id) return login.user;
  return std::nullopt;
}

void Records::SetLogin(CK_SLOT_ID id, CK_USER_TYPE user) {
  // Drops an earlier login first, so a slot has at most one. The new one must be in the list
  // before the states are recomputed.
  EndLogin(id);
  logins.push_back({id, user});
  for (auto& s : sessions)
    if (s->info.slotID == id) s->info.state = StateOf(s->info.flags, id);
}

void Records::EndLogin(CK_SLOT_ID id) noexcept {
  std::erase_if(logins, [&](const LoginRecord& login) { return login.slotId == id; });
  for (auto& s : sessions)
    if (s->info.slotID == id) s->info.state = StateOf(s->info.flags, id);
}

CK_STATE Records::StateOf(CK_FLAGS flags, CK_SLOT_ID id) const noexcept {
  // Of the flags only CKF_RW_SESSION counts.
  const bool readWrite = flags & CKF_RW_SESSION;
  const std::optional<CK_USER_TYPE> user = LoginOf(id);
  if (!user) return readWrite ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
  if (!readWrite) return CKS_RO_USER_FUNCTIONS;
  return *user == CKU_SO ? CKS_RW_SO_FUNCTIONS : CKS_RW_USER_FUNCTIONS;
}

}  // namespace p11
