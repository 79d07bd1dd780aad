// The Win32 registry functions: handles, access rights, the HKCR view, import and export.
#include "platform/os/registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/os/guard.h"
#include "platform/os/handles.h"
#include "platform/os/internal/expand_environment.h"
#include "platform/os/internal/name_fold.h"
#include "platform/os/internal/reg_text.h"
#include "platform/os/internal/registry_hive.h"
#include "platform/os/internal/utf16_convert.h"
#include "platform/os/last_error.h"

namespace {

using platform::internal::FoldName;
using platform::internal::Hive;
using platform::internal::HiveId;
using platform::internal::KeyView;
using platform::internal::RegKey;
using platform::internal::RegValue;

// Serves the Win32 registry calls from two hives, machine and user, kept in one State behind one
// mutex. A typical call resolves its HKEY to a KeyRef, checks the handle's rights, splits and
// folds the names and enters Locked, where Open refreshes the hives and locates a KeyView. Reads
// copy from that view; writes build a WriteTarget and walk to the key again inside Hive::Modify.
// HKEY_CLASSES_ROOT has no hive of its own but shows Software\Classes of both. The W functions
// convert between UTF-16 and UTF-8 around the same helpers.
enum class Root { Machine, User, Classes };

// Rights that any write needs one of: a KEY_READ handle has none.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE;

// Subkey and value lists of a merged (HKCR) key, kept while neither hive changes, so that
// enumerating by index does not merge the lists again for every index.
struct MergedLists {
  std::pair<std::uint64_t, std::uint64_t> generations{0, 0};
  std::vector<std::string> subkeys;
  std::vector<std::string> values;
};

// An open key is a root and a path, not a pointer into a hive, so it stays usable when a hive is
// read again and can report that its key has gone. Root, path and access never change after
// construction; merged does, and is touched only with the registry locked.
class KeyHandle final : public platform::HandleObject {
 public:
  KeyHandle(Root r, std::vector<std::string> p, REGSAM a) : root(r), path(std::move(p)), access(a) {
    // Folded once here because every call through the handle looks its path up by folded names;
    // entry i of fold belongs to entry i of path.
    fold.reserve(path.size());
    for (const std::string& name : path) fold.push_back(FoldName(name));
  }
  const Root root;
  const std::vector<std::string> path;  // names as the caller wrote them
  std::vector<std::string> fold;
  const REGSAM access;
  MergedLists merged;
};

// The mutex guards both hives and the merged lists, including those kept inside the handles.
struct State {
  std::mutex mutex;
  Hive machine{HiveId::Machine};
  Hive user{HiveId::User};
  MergedLists classesRoot;  // lists of the predefined HKEY_CLASSES_ROOT itself
};

State& TheState() {
  static State* state = new State;  // never destroyed: handles may be closed during exit
  return *state;
}

// What HKEY_CLASSES_ROOT shows before either hive has a Software\Classes key.
const RegKey& EmptyKey() {
  static const RegKey* key = new RegKey("");
  return *key;
}

const std::vector<std::string>& ClassesPrefix() {
  static const std::vector<std::string>* prefix =
      new std::vector<std::string>{"Software", "Classes"};
  return *prefix;
}
// Has to be the folded form of ClassesPrefix, entry by entry: lookups use these names, while
// TargetKey creates missing keys with the spelling above.
const std::vector<std::string>& ClassesPrefixFold() {
  static const std::vector<std::string>* prefix =
      new std::vector<std::string>{"SOFTWARE", "CLASSES"};
  return *prefix;
}

// A key as the caller named it: a root, names below it and the rights of the handle.
struct KeyRef {
  Root root = Root::Machine;
  // Stays at full access for the predefined keys; Resolve replaces it with the handle's own rights
  // for an opened key.
  REGSAM access = KEY_ALL_ACCESS;
  std::shared_ptr<KeyHandle> handle;   // null for a predefined key
  std::vector<std::string> extraPath;  // a subkey named in the call, appended to the handle's
  std::vector<std::string> extraFold;

  // The handle's names come first, then those given in the call: a handle on "Software" and the
  // subkey "a\b" give Software, a, b. Fold joins in the same order, so the two lists match by
  // index.
  std::vector<std::string> Path() const {
    std::vector<std::string> all = handle ? handle->path : std::vector<std::string>{};
    all.insert(all.end(), extraPath.begin(), extraPath.end());
    return all;
  }
  std::vector<std::string> Fold() const {
    std::vector<std::string> all = handle ? handle->fold : std::vector<std::string>{};
    all.insert(all.end(), extraFold.begin(), extraFold.end());
    return all;
  }
  bool IsPredefinedRoot() const { return !handle && extraPath.empty(); }
};

// Only the low 32 bits of the HKEY count, so a predefined value matches whether or not it was
// sign-extended to 64 bits. Anything else is looked up in the handle table. The shared pointer in
// ref keeps the KeyHandle alive for the whole call, even if another thread closes the handle
// meanwhile.
LONG Resolve(HKEY hKey, KeyRef& ref) {
  const DWORD token = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hKey));
  switch (token) {
    case 0x80000000u:
      ref.root = Root::Classes;
      return ERROR_SUCCESS;
    case 0x80000001u:
      ref.root = Root::User;
      return ERROR_SUCCESS;
    case 0x80000002u:
      ref.root = Root::Machine;
      return ERROR_SUCCESS;
    default:
      break;
  }
  ref.handle = platform::HandleGet<KeyHandle>(token);
  if (!ref.handle) return ERROR_INVALID_HANDLE;
  ref.root = ref.handle->root;
  ref.access = ref.handle->access;
  return ERROR_SUCCESS;
}

// Splits "a\\b\\c"; a trailing '\' is allowed, empty names are not.
LONG SplitSubKey(LPCSTR subKey, std::vector<std::string>& names, std::vector<std::string>& folds) {
  // Null and "" both name the key itself and add nothing. The test also guarantees that
  // rest.back() below has a character to look at.
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::string_view rest(subKey);
  if (rest.back() == '\\') rest.remove_suffix(1);
  for (;;) {
    // "a\b\" gives a and b, since the last '\' is already gone; "a\\b" with two separators, or a
    // lone "\", leaves an empty name and fails. Names and folds grow together and stay equal in
    // length.
    const auto slash = rest.find('\\');
    const std::string_view name = rest.substr(0, slash);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    names.emplace_back(name);
    folds.push_back(FoldName(name));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return ERROR_SUCCESS;
}

// A name that is going to be written: it must survive the trip through the .reg file.
LONG CheckNewName(std::string_view name) {
  // The .reg parser works line by line, so a line break inside a name would split its key or value
  // line in two.
  if (name.find_first_of("\r\n") != std::string_view::npos) return ERROR_INVALID_PARAMETER;
  if (!platform::internal::IsValidUtf8(name)) return ERROR_NO_UNICODE_TRANSLATION;
  return ERROR_SUCCESS;
}

// Only the hives the root draws on are refreshed: HKLM and HKCU one each, HKCR both. An unreadable
// user hive thus does not stop HKLM calls.
LONG Refresh(State& s, Root root) {
  if (root != Root::User)
    if (const DWORD err = s.machine.Refresh()) return static_cast<LONG>(err);
  if (root != Root::Machine)
    if (const DWORD err = s.user.Refresh()) return static_cast<LONG>(err);
  return ERROR_SUCCESS;
}

// Finds the key for a folded path below a root. HKLM and HKCU fill one side of the view; HKCR
// walks the path below Software\Classes in each hive, and either side may be missing. The view
// points into the hive trees, so it must not be used after the registry lock is released.
KeyView Locate(State& s, Root root, const std::vector<std::string>& fold) {
  switch (root) {
    case Root::Machine:
      return KeyView{platform::internal::WalkKey(&s.machine.Root(), fold), nullptr};
    case Root::User:
      return KeyView{platform::internal::WalkKey(&s.user.Root(), fold), nullptr};
    case Root::Classes: {
      const RegKey* user = platform::internal::WalkKey(&s.user.Root(), ClassesPrefixFold());
      const RegKey* machine = platform::internal::WalkKey(&s.machine.Root(), ClassesPrefixFold());
      return KeyView{platform::internal::WalkKey(user, fold),
                     platform::internal::WalkKey(machine, fold)};
    }
  }
  return {};
}

// Refreshes and locates; ERROR_KEY_DELETED when an open handle's key is gone,
// ERROR_FILE_NOT_FOUND when a named subkey is missing.
LONG Open(State& s, const KeyRef& ref, KeyView& view) {
  // The refresh has to come before the lookup, because the view points into the trees as they are
  // after it.
  if (const LONG err = Refresh(s, ref.root)) return err;
  if (ref.IsPredefinedRoot()) {
    // Before Software\Classes exists in a hive, HKCR has no key to show; the empty key stands in
    // so that callers can list it and find nothing instead of meeting a null view.
    view = Locate(s, ref.root, {});
    if (!view.Exists()) view.primary = &EmptyKey();
    return ERROR_SUCCESS;  // a root always exists, even before its first key
  }
  // Most calls name no subkey: the handle's own path then needs no copy.
  view = ref.extraFold.empty() ? Locate(s, ref.root, ref.handle->fold)
                               : Locate(s, ref.root, ref.Fold());
  if (view.Exists()) return ERROR_SUCCESS;
  if (ref.extraPath.empty()) return ERROR_KEY_DELETED;
  // Tells the two failures apart by looking the handle's own path up again. OpenOrCreate creates
  // only on ERROR_FILE_NOT_FOUND, so a subkey of a deleted key is refused rather than bringing the
  // deleted parent back.
  return ref.handle && !Locate(s, ref.root, ref.handle->fold).Exists() ? ERROR_KEY_DELETED
                                                                       : ERROR_FILE_NOT_FOUND;
}

// Where writes to a key go: its hive and the path there (HKCR writes go to HKLM\Software\Classes).
struct WriteTarget {
  Hive* hive;
  std::vector<std::string> names;
  std::vector<std::string> fold;
};

// Turns a key reference into a full path inside one hive. HKCR\.txt becomes Software, Classes,
// .txt in the machine hive; HKCU\Software\a stays Software, a in the user hive. names and fold are
// filled alike, the first for creating keys and the second for finding them.
WriteTarget TargetOf(State& s, const KeyRef& ref) {
  WriteTarget target{ref.root == Root::User ? &s.user : &s.machine, {}, {}};
  if (ref.root == Root::Classes) {
    target.names = ClassesPrefix();
    target.fold = ClassesPrefixFold();
  }
  const auto names = ref.Path();
  const auto fold = ref.Fold();
  target.names.insert(target.names.end(), names.begin(), names.end());
  target.fold.insert(target.fold.end(), fold.begin(), fold.end());
  return target;
}

// The target key for a write. A key that HKCR shows only from the user's side (or the
// Classes key itself) is created on the machine side, where HKCR writes go.
RegKey* TargetKey(RegKey& root, const WriteTarget& target, bool createMissing, bool& changed) {
  // The folded lookup comes first, so an existing key is used whatever its spelling. Only when it
  // fails and creation is allowed does the loop go down from the root, making each missing level
  // with the spelling in names.
  RegKey* key = platform::internal::WalkKey(&root, target.fold);
  if (key || !createMissing) return key;
  key = &root;
  for (const std::string& name : target.names) {
    bool created = false;
    key = &key->ObtainChild(name, &created);
    // Only ever raised, so a change noted earlier is not lost when later levels already exist.
    changed = changed || created;
  }
  return key;
}

std::shared_ptr<KeyHandle> NewHandle(const KeyRef& ref, REGSAM access, HKEY& out) {
  // The new handle gets the whole path, parent names included, so it does not depend on the parent
  // handle, which may be closed first.
  auto handle = std::make_shared<KeyHandle>(ref.root, ref.Path(), access);
  for (;;) {
    const DWORD token = platform::HandleInsert(handle);
    if (token < 0x80000000u || token > 0x80000006u) {
      out = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(token));
      return handle;
    }
    platform::HandleErase(token);  // the predefined keys' values are never handed out
  }
}

// Works out the rights a handle keeps. The two WOW64 bits are dropped, since there is a single
// view here; the generic bits and MAXIMUM_ALLOWED add the specific rights that later checks test.
// MAXIMUM_ALLOWED, as RegOpenKeyA passes it, gives KEY_ALL_ACCESS, and 0 gives a handle without
// rights.
REGSAM EffectiveAccess(REGSAM desired) {
  REGSAM access = desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if (access & (MAXIMUM_ALLOWED | 0x10000000u /* GENERIC_ALL */)) access |= KEY_ALL_ACCESS;
  if (access & 0x80000000u /* GENERIC_READ */) access |= KEY_READ;
  if (access & 0x40000000u /* GENERIC_WRITE */) access |= KEY_WRITE;
  return access;
}

// Copies value data by the Win32 size rules. Without a buffer only the size is reported; a buffer
// that is too small is left untouched and gets ERROR_MORE_DATA with the size needed. For 4 bytes
// of data and *lpcbData of 2, the call stores 4 there and copies nothing. A buffer without a size
// pointer is refused, as its length is unknown.
LONG CopyOut(std::string_view data, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpcbData) return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(data.size());
  if (lpData) {
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, data.data(), size);
  }
  *lpcbData = size;
  return ERROR_SUCCESS;
}

// Copies a name into a buffer of *lpcch characters; *lpcch gets the length without NUL.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD lpcch) {
  if (!buffer || !lpcch) return ERROR_INVALID_PARAMETER;
  // The buffer must hold the NUL although the reported length leaves it out: "abc" needs 4
  // characters and reports 3. When it does not fit, *lpcch keeps the caller's value, unlike the
  // size in CopyOut.
  if (name.size() + 1 > *lpcch) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *lpcch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Returns the merged subkey and value names, rebuilt when the generation of either hive has moved.
// The cache belongs to the handle, or to State for HKEY_CLASSES_ROOT itself, and takes no account
// of a subkey named in the call, so use it only for a ref with an empty extraPath.
MergedLists& ListsOf(State& s, const KeyRef& ref, const KeyView& view) {
  MergedLists& lists = ref.handle ? ref.handle->merged : s.classesRoot;
  const std::pair<std::uint64_t, std::uint64_t> now{s.machine.Generation(), s.user.Generation()};
  if (lists.generations != now) {
    lists.subkeys = view.SubkeyNames();
    lists.values = view.ValueNames();
    // Recorded last: if building a list throws, the old pair stays and the next call builds both
    // again.
    lists.generations = now;
  }
  return lists;
}

// Time is kept per hive, not per key, so all keys of a hive report the same last write. HKCR
// reports the later of the two.
FILETIME LastWriteOf(State& s, Root root) {
  const FILETIME machine = s.machine.LastWriteTime();
  const FILETIME user = s.user.LastWriteTime();
  if (root == Root::Machine) return machine;
  if (root == Root::User) return user;
  const auto ticks = [](const FILETIME& t) {
    // The halves are joined into one 64-bit number because the time has to be compared as a whole,
    // high part first.
    return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
  };
  return ticks(machine) > ticks(user) ? machine : user;
}

// Runs body with the registry locked, through the Win32 guard (every exception mapped to a code).
template <class F>
LONG Locked(F&& body, platform::CallSite where = platform::CallSite::current()) noexcept {
  // The lock is taken inside the guard, so an exception from locking is mapped too, and it is
  // released before the code is returned. The mutex is not recursive: body must not call a
  // registry function that locks again. where defaults to the place of the call, so it names the
  // caller rather than this helper.
  return platform::GuardedError(
      [&]() -> LONG {
        State& s = TheState();
        std::lock_guard lock(s.mutex);
        return body(s);
      },
      where);
}

// Looks a value up through a key (and an optional subkey) and hands it to use, with the
// registry still locked.
template <class F>
LONG WithValue(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValueName, REGSAM needed, F&& use) {
  KeyRef ref;
  if (const LONG err = Resolve(hKey, ref)) return err;
  if (const LONG err = SplitSubKey(lpSubKey, ref.extraPath, ref.extraFold)) return err;
  // The handle's rights apply only to a value of its own key. With a subkey named they are not
  // consulted, just as OpenOrCreate does not ask for any to open an existing subkey.
  if (ref.extraPath.empty() && !(ref.access & needed)) return ERROR_ACCESS_DENIED;
  // A null value name means the key's default value, which is stored under the empty name.
  const std::string fold = FoldName(lpValueName ? lpValueName : "");
  return Locked([&](State& s) -> LONG {
    KeyView view;
    if (const LONG err = Open(s, ref, view)) return err;
    const RegValue* value = view.FindValue(fold);
    // use gets a reference into the hive and must finish with it before returning, since the lock
    // ends with this call.
    return value ? use(*value) : ERROR_FILE_NOT_FOUND;
  });
}

// The stored type and bytes of a value.
LONG FetchValue(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValueName, REGSAM needed, DWORD& type,
                std::string& data) {
  // Copies type and data out under the lock, so that the caller can convert or expand them after
  // it is released.
  return WithValue(hKey, lpSubKey, lpValueName, needed, [&](const RegValue& value) -> LONG {
    type = value.type;
    data = value.data;
    return ERROR_SUCCESS;
  });
}

// Common end of both RegSetValueEx forms; data is UTF-8 by now for the text types. Rights, name
// and data are checked before the lock is taken, so bad input fails without touching a hive.
LONG SetValue(HKEY hKey, std::string_view name, DWORD dwType, std::string data) {
  KeyRef ref;
  if (const LONG err = Resolve(hKey, ref)) return err;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (const LONG err = CheckNewName(name)) return err;
  if (!platform::internal::NormaliseValueData(dwType, data)) return ERROR_NO_UNICODE_TRANSLATION;
  return Locked([&](State& s) -> LONG {
    KeyView view;
    if (const LONG err = Open(s, ref, view)) return err;
    const WriteTarget target = TargetOf(s, ref);
    // The view from Open only proves that the key exists for the caller. Modify works on the tree
    // it hands in, so the key is looked up again there and may be gone by then.
    return static_cast<LONG>(target.hive->Modify([&](RegKey& root, bool& changed) -> DWORD {
      // Creation is allowed for HKCR alone, where the key may exist only on the user's side; for
      // the other roots a missing key means it was deleted.
      RegKey* key = TargetKey(root, target, ref.root == Root::Classes, changed);
      if (!key) return ERROR_KEY_DELETED;
      key->SetValue(name, dwType, std::move(data));
      changed = true;
      return ERROR_SUCCESS;
    }));
  });
}

LONG OpenOrCreate(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, bool create, PHKEY phkResult,
                  LPDWORD lpdwDisposition) {
  // The result is set to null before anything else can fail, so no error leaves an old handle
  // value in the caller's variable.
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  KeyRef ref;
  if (const LONG err = Resolve(hKey, ref)) return err;
  if (lpSubKey && *lpSubKey == '\\') return ERROR_BAD_PATHNAME;
  if (const LONG err = SplitSubKey(lpSubKey, ref.extraPath, ref.extraFold)) return err;
  if (create) {
    // Only names that may be written are checked; a plain open with such a name simply finds no
    // key.
    for (const std::string& name : ref.extraPath)
      if (const LONG err = CheckNewName(name)) return err;
  }
  const REGSAM access = EffectiveAccess(samDesired);
  return Locked([&](State& s) -> LONG {
    KeyView view;
    LONG err = Open(s, ref, view);
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (err == ERROR_FILE_NOT_FOUND && create) {
      // The right to create is needed only when a key is really missing: RegCreateKeyEx on an
      // existing subkey works through a read-only handle.
      if (!(ref.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      const WriteTarget target = TargetOf(s, ref);
      // The number of leading names that belong to the handle. For a handle on HKCU\Software and
      // the subkey "a\b", target.fold has 3 names and extraFold 2, so the parent is the first 1.
      const std::size_t parentDepth = target.fold.size() - ref.extraFold.size();
      err = static_cast<LONG>(target.hive->Modify([&](RegKey& root, bool& changed) -> DWORD {
        // The parent may have gone since Open (another process); HKCR's parent may exist only
        // on the user's side, and is then made on the machine's.
        if (ref.root != Root::Classes &&
            !platform::internal::WalkKey(
                &root, std::vector<std::string>(
                           target.fold.begin(),
                           target.fold.begin() + static_cast<std::ptrdiff_t>(parentDepth)))) {
          return ERROR_KEY_DELETED;
        }
        TargetKey(root, target, true, changed);
        return ERROR_SUCCESS;
      }));
      disposition = REG_CREATED_NEW_KEY;
    }
    if (err) return err;
    // The handle is made only after the hive change has succeeded, so a failed create leaves none
    // behind.
    NewHandle(ref, access, *phkResult);
    if (lpdwDisposition) *lpdwDisposition = disposition;
    return ERROR_SUCCESS;
  });
}

// Measures the text up to its NUL and converts it. Null gives "" with ok true, so a caller that
// treats null differently from "" has to test the pointer itself.
std::string Utf8FromWide(LPCWSTR text, bool& ok) {
  std::string out;
  ok = true;
  if (!text) return out;
  std::size_t length = 0;
  while (text[length]) ++length;
  ok = platform::internal::Utf16ToUtf8(std::u16string_view(text, length), out);
  return out;
}

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Removes a subtree (or, with recursive false, a leaf key) below target.
LONG DeleteKey(HKEY hKey, LPCSTR lpSubKey, bool recursive) {
  KeyRef ref;
  if (const LONG err = Resolve(hKey, ref)) return err;
  // Any one of the write rights is enough here; a handle opened with KEY_READ has none of them.
  if (!(ref.access & kWriteRights)) return ERROR_ACCESS_DENIED;
  if (const LONG err = SplitSubKey(lpSubKey, ref.extraPath, ref.extraFold)) return err;
  if (ref.IsPredefinedRoot()) return ERROR_ACCESS_DENIED;  // roots are never deleted or emptied
  return Locked([&](State& s) -> LONG {
    KeyView view;
    if (const LONG err = Open(s, ref, view)) return err;
    const WriteTarget target = TargetOf(s, ref);
    return static_cast<LONG>(target.hive->Modify([&](RegKey& root, bool& changed) -> DWORD {
      // For HKCR this looks on the machine side only: a key that comes from the user's side is
      // visible to Open but is reported here as not found.
      RegKey* key = platform::internal::WalkKey(&root, target.fold);
      if (!key) return ERROR_FILE_NOT_FOUND;
      if (recursive && !lpSubKey) {  // RegDeleteTree(hKey, NULL): empty the key, keep it
        // Worked out before Clear, which would make both lists empty; a key that had nothing in it
        // counts as unchanged.
        changed = !key->Children().empty() || !key->Values().empty();
        key->Clear();
        return ERROR_SUCCESS;
      }
      if (!recursive && !key->Children().empty()) return ERROR_ACCESS_DENIED;
      // Stops a handle opened on a root with an empty subkey, which IsPredefinedRoot does not
      // catch. On HKLM its path has 0 names, and end() - 1 below would be invalid; on HKCR it has
      // the 2 prefix names, and Software\Classes itself would be removed.
      if (target.fold.size() <= (ref.root == Root::Classes ? 2u : 0u)) return ERROR_ACCESS_DENIED;
      std::vector<std::string> parentFold(target.fold.begin(), target.fold.end() - 1);
      // The parent needs no null check: key was found through the same path a few lines above.
      platform::internal::WalkKey(&root, parentFold)->RemoveChild(target.fold.back());
      changed = true;
      return ERROR_SUCCESS;
    }));
  });
}

std::string_view RootNameOf(Root root) {
  switch (root) {
    case Root::Machine:
      return platform::internal::kMachineRootName;
    case Root::User:
      return platform::internal::kUserRootName;
    case Root::Classes:
      return platform::internal::kClassesRootName;
  }
  return {};
}

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) noexcept {
  // Locked maps only what its body throws. Splitting and folding names before it allocates memory
  // and may throw as well, and an exception leaving a noexcept function would end the process.
  try {
    return OpenOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult) noexcept {
  try {
    bool ok = false;
    const std::string subKey = Utf8FromWide(lpSubKey, ok);
    if (!ok) return ERROR_FILE_NOT_FOUND;  // no key has a name that is not Unicode
    // The null is passed on as null, since the converted string can no longer show the difference
    // from "".
    return RegOpenKeyExA(hKey, lpSubKey ? subKey.c_str() : nullptr, ulOptions, samDesired,
                         phkResult);
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) noexcept {
  return RegOpenKeyExA(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES*, PHKEY phkResult,
                     LPDWORD lpdwDisposition) noexcept {
  try {
    // A null subkey is an error in this form, while "" opens the key itself; RegCreateKeyA turns
    // null into "" to get the second behaviour.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return OpenOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR, DWORD dwOptions,
                     REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                     PHKEY phkResult, LPDWORD lpdwDisposition) noexcept {
  try {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    bool ok = false;
    const std::string subKey = Utf8FromWide(lpSubKey, ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    return RegCreateKeyExA(hKey, subKey.c_str(), Reserved, nullptr, dwOptions, samDesired,
                           lpSecurityAttributes, phkResult, lpdwDisposition);
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) noexcept {
  return RegCreateKeyExA(hKey, lpSubKey ? lpSubKey : "", 0, nullptr, REG_OPTION_NON_VOLATILE,
                         MAXIMUM_ALLOWED, nullptr, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey) noexcept {
  try {
    const DWORD token = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hKey));
    // Predefined keys have no entry in the handle table, so closing one succeeds and does nothing.
    // The range is the one NewHandle keeps free.
    if (token >= 0x80000000u && token <= 0x80000006u) return ERROR_SUCCESS;
    // Looked up as a KeyHandle first, so a token that is not found as one is reported and not
    // erased.
    if (!platform::HandleGet<KeyHandle>(token)) return ERROR_INVALID_HANDLE;
    platform::HandleErase(token);
    return ERROR_SUCCESS;
  } catch (...) {
    return platform::Caught(__func__, ERROR_INVALID_HANDLE);
  }
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) noexcept {
  try {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    return WithValue(hKey, nullptr, lpValueName, KEY_QUERY_VALUE,
                     [&](const RegValue& value) -> LONG {
                       // Set before the copy, so the type is known even when the call ends in
                       // ERROR_MORE_DATA or only asked for the size.
                       if (lpType) *lpType = value.type;
                       return CopyOut(value.data, lpData, lpcbData);
                     });
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) noexcept {
  try {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    bool ok = false;
    const std::string name = Utf8FromWide(lpValueName, ok);
    if (!ok) return ERROR_FILE_NOT_FOUND;
    DWORD type = 0;
    std::string data;
    if (const LONG err = FetchValue(hKey, nullptr, name.c_str(), KEY_QUERY_VALUE, type, data))
      return err;
    // Converted before CopyOut because sizes here are counted in UTF-16 bytes: "é" with its NUL is
    // 3 bytes as stored and 4 as returned.
    if (IsTextType(type)) {
      std::u16string units;
      platform::internal::Utf8ToUtf16(data, units);  // stored text is always valid UTF-8
      data = platform::internal::Utf16ToLeBytes(units);
    }
    if (lpType) *lpType = type;
    return CopyOut(data, lpData, lpcbData);
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) noexcept {
  try {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    DWORD type = REG_SZ;
    std::string data;
    LONG err = FetchValue(hKey, lpSubKey, "", KEY_QUERY_VALUE, type, data);
    if (err == ERROR_FILE_NOT_FOUND) {
      // Every key has a default value; unset, it reads as "". Only a missing key is an error.
      HKEY probe = nullptr;
      // FetchValue gives the same error for a missing key and an unset value, so the key is opened
      // once to find out which it was. Asking for no rights is enough, as only its existence
      // matters.
      err = RegOpenKeyExA(hKey, lpSubKey, 0, 0, &probe);
      if (err) return err;
      RegCloseKey(probe);
      data.assign(1, '\0');
    } else if (err) {
      return err;
    } else if (type != REG_SZ && type != REG_EXPAND_SZ) {
      return ERROR_INVALID_DATA;
    }
    if (!lpcbData) return ERROR_SUCCESS;
    // CopyOut works on a DWORD, so the LONG goes through a local. It is written back on failure
    // too, when it holds the size needed.
    DWORD size = static_cast<DWORD>(*lpcbData);
    err = CopyOut(data, reinterpret_cast<LPBYTE>(lpData), &size);
    *lpcbData = static_cast<LONG>(size);
    return err;
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                  PVOID pvData, LPDWORD pcbData) noexcept {
  try {
    const DWORD wanted = dwFlags & RRF_RT_ANY;
    if (!wanted || (pvData && !pcbData) ||
        // Expanded text is REG_SZ: asking for REG_EXPAND_SZ alone can only succeed unexpanded.
        (wanted == RRF_RT_REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND))) {
      return ERROR_INVALID_PARAMETER;
    }
    const DWORD buffer = pcbData ? *pcbData : 0;
    const auto fail = [&](LONG err) {
      if ((dwFlags & RRF_ZEROONFAILURE) && pvData && err != ERROR_MORE_DATA)
        std::memset(pvData, 0, buffer);
      return err;
    };
    DWORD type = 0;
    std::string data;
    if (const LONG err = FetchValue(hkey, lpSubKey, lpValue, KEY_QUERY_VALUE, type, data))
      return fail(err);
    if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
      // The expansion works on the text without its NUL, which is put back after it.
      // NormaliseValueData ends each stored REG_EXPAND_SZ with one NUL, so size() - 1 cannot wrap.
      // From here on the value counts as REG_SZ, both for the type filter and for the size.
      data = platform::internal::ExpandEnvironment(data.substr(0, data.size() - 1));
      data.push_back('\0');
      type = REG_SZ;
    }
    const DWORD typeFlag = type == REG_NONE        ? RRF_RT_REG_NONE
                           : type == REG_SZ        ? RRF_RT_REG_SZ
                           : type == REG_EXPAND_SZ ? RRF_RT_REG_EXPAND_SZ
                           : type == REG_BINARY    ? RRF_RT_REG_BINARY
                           : type == REG_DWORD     ? RRF_RT_REG_DWORD
                           : type == REG_MULTI_SZ  ? RRF_RT_REG_MULTI_SZ
                           : type == REG_QWORD     ? RRF_RT_REG_QWORD
                                                   : 0u;
    if (!(wanted & typeFlag)) return fail(ERROR_UNSUPPORTED_TYPE);
    // RRF_RT_DWORD and RRF_RT_QWORD admit binary data as well, but only of the number's own size:
    // 4 or 8 bytes.
    if (type == REG_BINARY && (wanted == RRF_RT_DWORD || wanted == RRF_RT_QWORD) &&
        data.size() != (wanted == RRF_RT_DWORD ? 4u : 8u)) {
      return fail(ERROR_DATATYPE_MISMATCH);
    }
    if (pdwType) *pdwType = type;
    return fail(CopyOut(data, static_cast<LPBYTE>(pvData), pcbData));
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) noexcept {
  try {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    // A text value need not bring its NUL: SetValue cuts at the first one and adds exactly one, so
    // "ab" with cbData 2 or 3 is stored alike.
    return SetValue(hKey, lpValueName ? lpValueName : "", dwType,
                    std::string(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0));
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) noexcept {
  try {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    bool ok = false;
    const std::string name = Utf8FromWide(lpValueName, ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
    // Has to happen before SetValue, which normalises UTF-8: the raw bytes 41 00 42 00 for "AB"
    // would be cut at the first zero byte and stored as "A".
    if (IsTextType(dwType)) {
      std::string text;
      if (!platform::internal::Utf16ToUtf8(platform::internal::Utf16FromLeBytes(data), text))
        return ERROR_NO_UNICODE_TRANSLATION;
      data = std::move(text);
    }
    return SetValue(hKey, name, dwType, std::move(data));
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) noexcept {
  try {
    KeyRef ref;
    if (const LONG err = Resolve(hKey, ref)) return err;
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    const std::string fold = FoldName(lpValueName ? lpValueName : "");
    return Locked([&](State& s) -> LONG {
      KeyView view;
      if (const LONG err = Open(s, ref, view)) return err;
      const WriteTarget target = TargetOf(s, ref);
      return static_cast<LONG>(target.hive->Modify([&](RegKey& root, bool& changed) -> DWORD {
        RegKey* key = platform::internal::WalkKey(&root, target.fold);
        // For HKCR the search covers the machine side only, so a value that comes from the user's
        // side is not found here.
        if (!key || !key->RemoveValue(fold)) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
      }));
    });
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) noexcept {
  try {
    // Null is refused, but "" is accepted and deletes the handle's own key if it has no subkeys.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, lpSubKey, false);
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) noexcept {
  try {
    // Null empties the key and keeps it; "" names the key itself and removes it with everything
    // below.
    return DeleteKey(hKey, lpSubKey, true);
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD,
                   LPSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) noexcept {
  try {
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (const LONG err = Resolve(hKey, ref)) return err;
    if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    return Locked([&](State& s) -> LONG {
      KeyView view;
      if (const LONG err = Open(s, ref, view)) return err;
      const std::string* name = nullptr;
      // A merged key takes its names from the cached lists, any other straight from its children.
      // The index is a position in the list as it is now, so deleting keys between two calls can
      // shift the later ones.
      if (view.Merged()) {
        const MergedLists& lists = ListsOf(s, ref, view);
        if (dwIndex < lists.subkeys.size()) name = &lists.subkeys[dwIndex];
      } else if (dwIndex < view.Any()->Children().size()) {
        name = &view.Any()->Children()[dwIndex]->Name();
      }
      if (!name) return ERROR_NO_MORE_ITEMS;
      // A name buffer that is too small ends the call here, with class and time not yet written.
      if (const LONG err = CopyName(*name, lpName, lpcchName)) return err;
      if (lpClass && lpcchClass && *lpcchClass) *lpClass = '\0';
      if (lpcchClass) *lpcchClass = 0;
      if (lpftLastWriteTime) *lpftLastWriteTime = LastWriteOf(s, ref.root);
      return ERROR_SUCCESS;
    });
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) noexcept {
  try {
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (const LONG err = Resolve(hKey, ref)) return err;
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    return Locked([&](State& s) -> LONG {
      KeyView view;
      if (const LONG err = Open(s, ref, view)) return err;
      const RegValue* value = nullptr;
      if (view.Merged()) {
        const MergedLists& lists = ListsOf(s, ref, view);
        // The merged list holds names only, so the value is found through the view again by its
        // folded name.
        if (dwIndex < lists.values.size()) value = view.FindValue(FoldName(lists.values[dwIndex]));
      } else if (dwIndex < view.Any()->Values().size()) {
        value = &view.Any()->Values()[dwIndex];
      }
      if (!value) return ERROR_NO_MORE_ITEMS;
      if (lpType) *lpType = value->type;
      // The data result is held back so that the name is still delivered when only the data buffer
      // is too small. If both are, the name's error is returned, but *lpcbData already holds the
      // size needed.
      const LONG dataResult = CopyOut(value->data, lpData, lpcbData);
      if (const LONG err = CopyName(value->name, lpValueName, lpcchValueName)) return err;
      return dataResult;
    });
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime) noexcept {
  try {
    KeyRef ref;
    if (const LONG err = Resolve(hKey, ref)) return err;
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    return Locked([&](State& s) -> LONG {
      KeyView view;
      if (const LONG err = Open(s, ref, view)) return err;
      // Both kinds of key are brought into the same two name lists, so the counts and maxima below
      // need no second version.
      std::vector<std::string> subkeys, values;
      if (view.Merged()) {
        const MergedLists& lists = ListsOf(s, ref, view);
        subkeys = lists.subkeys;
        values = lists.values;
      } else {
        for (const auto& child : view.Any()->Children()) subkeys.push_back(child->Name());
        for (const RegValue& value : view.Any()->Values()) values.push_back(value.name);
      }
      DWORD maxSubKey = 0, maxName = 0, maxData = 0;
      // Lengths leave out the NUL: for a longest name "Setup" this reports 5, and RegEnumKeyExA
      // then needs a buffer of 6.
      for (const std::string& name : subkeys)
        maxSubKey = std::max(maxSubKey, static_cast<DWORD>(name.size()));
      for (const std::string& name : values) {
        maxName = std::max(maxName, static_cast<DWORD>(name.size()));
        // FindValue cannot miss here: the names came from this view under the same lock. Data
        // sizes, unlike name lengths, include a text value's NUL.
        maxData =
            std::max(maxData, static_cast<DWORD>(view.FindValue(FoldName(name))->data.size()));
      }
      if (lpClass && lpcchClass && *lpcchClass) *lpClass = '\0';
      if (lpcchClass) *lpcchClass = 0;
      if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(subkeys.size());
      if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubKey;
      if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
      if (lpcValues) *lpcValues = static_cast<DWORD>(values.size());
      if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
      if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
      if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
      if (lpftLastWriteTime) *lpftLastWriteTime = LastWriteOf(s, ref.root);
      return ERROR_SUCCESS;
    });
  } catch (...) {
    return platform::CaughtWin32Error(__func__);
  }
}

LONG RegFlushKey(HKEY hKey) noexcept {
  try {
    KeyRef ref;
    // Only the handle is checked: each write has already gone through Hive::Modify within its own
    // call, and nothing is queued here.
    return Resolve(hKey, ref);
  } catch (...) {
    return platform::Caught(__func__, ERROR_INVALID_HANDLE);
  }
}

namespace platform {

bool RegImportFile(const std::string& path) noexcept {
  try {
    std::string bytes;
    internal::FileStamp stamp;
    internal::UniqueFd pin;
    if (const DWORD err = internal::ReadSnapshot(path, bytes, stamp, pin)) {
      SetLastError(err);
      return false;
    }
    pin.Reset();
    // Parsed completely before the registry is locked, so a file with one bad line changes
    // nothing.
    const internal::RegTextParse parsed = internal::ParseRegText(bytes);
    if (!parsed.Ok()) {
      SetLastError(ERROR_BADDB);
      return false;
    }
    // The lists point into parsed.sections, which must not change while they are in use. File
    // order is kept within a list but not between lists.
    std::vector<const internal::RegTextSection*> machine, classes, user;
    for (const internal::RegTextSection& section : parsed.sections) {
      auto& list = section.root == internal::kMachineRootName ? machine
                   : section.root == internal::kUserRootName  ? user
                                                              : classes;
      list.push_back(&section);
    }
    const LONG err = Locked([&](State& s) -> LONG {
      if (!machine.empty() || !classes.empty()) {
        // HKLM and HKCR sections share the machine hive, so one Modify applies both; the prefix
        // places the HKCR paths below Software\Classes.
        const DWORD result = s.machine.Modify([&](RegKey& root, bool& changed) -> DWORD {
          internal::ApplySections(root, machine, {});
          internal::ApplySections(root, classes, ClassesPrefix());
          changed = true;
          return ERROR_SUCCESS;
        });
        if (result) return static_cast<LONG>(result);
      }
      // The user hive is changed separately and after the machine hive. If this step fails, the
      // machine part stays imported although the call returns false.
      if (!user.empty()) {
        return static_cast<LONG>(s.user.Modify([&](RegKey& root, bool& changed) -> DWORD {
          internal::ApplySections(root, user, {});
          changed = true;
          return ERROR_SUCCESS;
        }));
      }
      return ERROR_SUCCESS;
    });
    SetLastError(static_cast<DWORD>(err));
    return err == ERROR_SUCCESS;
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return false;
  }
}

bool RegExportKey(HKEY root, const std::string& subkey, const std::string& path) noexcept {
  try {
    KeyRef ref;
    LONG err = Resolve(root, ref);
    if (!err) err = SplitSubKey(subkey.c_str(), ref.extraPath, ref.extraFold);
    std::string text;
    if (!err) {
      err = Locked([&](State& s) -> LONG {
        KeyView view;
        if (const LONG openErr = Open(s, ref, view)) return openErr;
        // The key's own spelling of its names, not the caller's.
        std::string fullPath(RootNameOf(ref.root));
        // Walks the path again from the root to pick up each level's stored name: asked for
        // "software\ACME", the text shows "Software\Acme" if the keys are spelled so. Open has
        // found the whole path under this lock, so each step exists.
        KeyView walk = Locate(s, ref.root, {});
        for (const std::string& fold : ref.Fold()) {
          walk = walk.Child(fold);
          fullPath += '\\';
          fullPath += walk.Any()->Name();
        }
        text = std::string(internal::kRegHeaderV5).append("\n\n");
        internal::AppendViewText(text, view, fullPath, ref.Fold().empty());
        return ERROR_SUCCESS;
      });
    }
    // The file is written after the lock is released, from text already complete in memory, so a
    // slow disk does not hold up other registry calls.
    if (!err) {
      internal::FileStamp stamp;
      internal::UniqueFd pin;
      const std::string target = internal::ResolveExisting(path);
      err = static_cast<LONG>(internal::WriteAtomically(target, target + ".tmp", text, stamp, pin));
    }
    SetLastError(static_cast<DWORD>(err));
    return err == ERROR_SUCCESS;
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return false;
  }
}

void RegistryReset() noexcept {
  try {
    State& s = TheState();
    // Takes the same lock as the calls, so no hive is dropped while one is using it. Handles
    // opened earlier hold paths, not pointers into the hives, and are looked up afresh on their
    // next use.
    std::lock_guard lock(s.mutex);
    s.machine.Forget();
    s.user.Forget();
  } catch (...) {
    platform::NoteCaught(__func__);
  }
}

}  // namespace platform
