// Loading and saving the option store by the registry layout and conversion tables.
#include "desktop/options_server/options_store.h"

#include <cstdio>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/options_interface.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace {

constexpr DWORD kAdminEntryUsage = 0xC0000000u;
constexpr DWORD kLpStr = 30;  // VT_LPSTR, a type the registry layout names but VARIANTs never hold
// Written and removed again to learn whether the machine hive takes writes from this user.
constexpr char kProbeValue[] = "~qemCFGo write probe";

// Owns one registry key and closes it on every way out of a scope. It cannot be copied, as two
// owners would close the same key twice.
class Key final {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (m_key) RegCloseKey(m_key);
  }
  // For the out argument of an open call. A key already held is not closed here, so use it once
  // per object.
  HKEY* Put() { return &m_key; }
  HKEY Get() const { return m_key; }
  explicit operator bool() const { return m_key != nullptr; }

 private:
  HKEY m_key = nullptr;
};

// Writes out only on success, so callers can set a default first and ignore the answer. A value of
// another registry type counts as not found.
bool ReadDword(HKEY key, const char* name, DWORD& out) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return false;
  out = value;
  return true;
}

// Full access in the sense that matters here: the machine hive takes this user's writes.
bool MachineKeyWritable(HKEY key) {
  const DWORD probe = 0;
  if (RegSetValueExA(key, kProbeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&probe),
                     sizeof probe) != ERROR_SUCCESS)
    return false;
  // Takes the probe away again, so it does not stay behind among the store's values.
  RegDeleteValueA(key, kProbeValue);
  return true;
}

bool OpenMachineKeyForWriting(Key& key) {
  // The probe runs only on an opened key. If it fails the key stays open in the caller's Key,
  // which closes it.
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, qem::options::kStoreKey, 0, KEY_ALL_ACCESS, key.Put()) ==
             ERROR_SUCCESS &&
         MachineKeyWritable(key.Get());
}

// The stored value as the entry's type (the table of the read); false when it cannot be read.
bool ReadStored(HKEY key, const char* name, DWORD optionType, VARIANT& out) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  // One byte more than needed, so the buffer is never empty and ends in a NUL even when the value
  // is stored without one.
  std::string data(size + 1, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS)
    return false;
  data.resize(size);
  DWORD number = 0;
  // Puts up to four bytes together, lowest first: 2C 01 00 00 gives 0x12C, or 300. Shorter data
  // leaves the upper bytes 0, and the unsigned char cast keeps bytes from 0x80 up from spreading
  // their sign.
  for (std::size_t i = 0; i < 4 && i < data.size(); ++i)
    number |= static_cast<DWORD>(static_cast<unsigned char>(data[i])) << (8 * i);
  // out must be an initialised variant, which the entry's constructor sees to.
  VariantClear(&out);
  switch (optionType) {
    case VT_I2:
      out.vt = VT_I2;
      out.iVal = static_cast<SHORT>(number & 0xFFFFu);
      return true;
    case VT_I4:
    case VT_INT:
      out.vt = VT_I4;
      out.lVal = static_cast<LONG>(number);
      return true;
    case VT_R8:
      out.vt = VT_R8;
      // The number is unsigned here, so a stored 300 gives 300.0 and a value with the top bit set
      // stays positive.
      out.dblVal = static_cast<double>(number);
      return true;
    case VT_BSTR:
    case VT_I1:
    case kLpStr: {
      while (!data.empty() && data.back() == '\0') data.pop_back();
      const std::u16string text = platform::Utf8ToUtf16(data);
      out.vt = VT_BSTR;
      out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      return out.bstrVal != nullptr;
    }
    case VT_BOOL:
      // By now out has been cleared, so the next source LoadEntry tries starts from an empty
      // variant.
      if (type != REG_DWORD) return false;
      out.vt = VT_BOOL;
      out.boolVal = number ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case VT_UI1:
      out.vt = VT_UI1;
      out.bVal = data.empty() ? 0 : static_cast<BYTE>(data[0]);
      return true;
    default:
      return false;
  }
}

// The type's value when nothing stored could be read; false for a type without one.
bool SetDefault(DWORD optionType, VARIANT& out) {
  // The last resort in LoadEntry: a type that answers false here makes the whole option fail to
  // load.
  VariantClear(&out);
  switch (optionType) {
    case VT_I2:
      out.vt = VT_I2;
      out.iVal = 0;
      return true;
    case VT_I4:
    case 34:
      out.vt = VT_I4;
      out.lVal = 0;
      return true;
    case VT_R8:
      out.vt = VT_R8;
      out.dblVal = 0.0;
      return true;
    case VT_BSTR:
    case VT_INT:
      out.vt = VT_BSTR;
      out.bstrVal = SysAllocString(u"");
      return out.bstrVal != nullptr;
    case VT_BOOL:
      out.vt = VT_BOOL;
      out.boolVal = VARIANT_FALSE;
      return true;
    case VT_UINT:  // left open by the store's rules: a number, like its siblings
      out.vt = VT_UINT;
      out.uintVal = 0;
      return true;
    default:
      return false;
  }
}

DWORD Win32Failure(LONG rv) { return CqemWin32Status(static_cast<DWORD>(rv)); }

// Writes the entry's value by its type as the value name under key.
DWORD WriteValue(HKEY key, const char* name, const CqemOptionEntry& entry) {
  switch (entry.m_dwType) {
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_UI2:
    case VT_UI4: {
      VARIANT number;
      VariantInit(&number);
      // Every number type goes through VT_UI4, since the registry holds them all as a REG_DWORD.
      if (VariantChangeType(&number, &entry.m_vValue, 0, VT_UI4) != S_OK) return QEM_E_INVALID_PARAMETER;
      const DWORD data = number.ulVal;
      const LONG rv = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                     sizeof data);
      return rv == ERROR_SUCCESS ? QEM_S_OK : Win32Failure(rv);
    }
    case VT_BSTR:
    case kLpStr: {
      // Anything but a text is not written (the store's rules leave it open).
      if (entry.m_vValue.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
      const BSTR text = entry.m_vValue.bstrVal;
      // A null BSTR stands for an empty text and must not reach the view as a null pointer.
      const std::string ansi =
          platform::Utf16ToUtf8(std::u16string_view(text ? text : u"", text ? SysStringLen(text) : 0));
      // The length includes the closing NUL that REG_SZ asks for: "ab" is written as 3 bytes.
      const LONG rv = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(ansi.c_str()),
                                     static_cast<DWORD>(ansi.size() + 1));
      return rv == ERROR_SUCCESS ? QEM_S_OK : Win32Failure(rv);
    }
    default:
      // Save then keeps the entry marked as changed and reports this code if it is the first
      // failure.
      return QEM_E_NOT_SUPPORTED;
  }
}

// Gives "0x" and eight digits: 42 becomes "0x0000002A", 10 characters and a NUL in the 16. Save
// uses it as the subkey's name in the machine hive and as the value's name in the user's.
std::string OptionName(LONG id) {
  char name[16];
  std::snprintf(name, sizeof name, "0x%08X", static_cast<unsigned>(id));
  return name;
}

}  // namespace

// Without this the destructor, or the first VariantClear, would read an undefined type and might
// free a stray pointer.
CqemOptionEntry::CqemOptionEntry() { VariantInit(&m_vValue); }
CqemOptionEntry::~CqemOptionEntry() { VariantClear(&m_vValue); }

CqemOptionStore& CqemOptionStore::Instance() {
  static CqemOptionStore store;
  return store;
}

CqemOptionEntry* CqemOptionStore::Find(LONG id) noexcept {
  // The entries are held by pointer, so the address returned stays valid while the list grows, but
  // only until the next Load.
  for (auto& entry : m_entries)
    if (entry->m_lId == id) return entry.get();
  return nullptr;
}

// Starts from an empty store, so changes not yet saved are lost and pointers from Find become
// invalid. If the machine key cannot be opened, only the administrator entry remains.
DWORD CqemOptionStore::Load() {
  while (!m_entries.empty()) m_entries.pop_back();  // last to first

  // 1. The administrator entry.
  {
    // The block closes the key with full access right after the test; the reading below opens its
    // own with KEY_READ.
    Key full;
    m_bAdministrator = OpenMachineKeyForWriting(full);
  }
  auto admin = std::make_unique<CqemOptionEntry>();
  admin->m_lId = -1;
  admin->m_dwAdminUsage = kAdminEntryUsage;
  admin->m_bAdministrator = m_bAdministrator;
  admin->m_vValue.vt = VT_BOOL;
  admin->m_vValue.boolVal = m_bAdministrator ? VARIANT_TRUE : VARIANT_FALSE;
  m_entries.push_back(std::move(admin));

  // 2. to 4.
  Key machine;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, qem::options::kStoreKey, 0, KEY_READ, machine.Put()) !=
      ERROR_SUCCESS)
    return QEM_E_MODULE_INCOMPLETE;
  // May stay null when the user has no store yet; LoadEntry then skips the user's values.
  Key user;
  (void)RegOpenKeyExA(HKEY_CURRENT_USER, qem::options::kStoreKey, 0, KEY_READ, user.Put());
  // Reset first, because ReadDword leaves them alone when a value is missing and those of the last
  // load would live on.
  m_dwDefaultAdminUsage = 0;
  m_dwDefaultUserUsage = 0;
  ReadDword(machine.Get(), "Admin", m_dwDefaultAdminUsage);
  ReadDword(machine.Get(), "User", m_dwDefaultUserUsage);

  // 5. Every option subkey; one that fails is skipped, the first failure reported.
  DWORD result = QEM_S_OK;
  for (DWORD index = 0;; ++index) {
    char name[256];
    // Set anew in each round, since the call overwrites it with the length of the name found.
    DWORD length = sizeof name;
    const LONG rv = RegEnumKeyExA(machine.Get(), index, name, &length, nullptr, nullptr, nullptr,
                                  nullptr);
    if (rv == ERROR_NO_MORE_ITEMS) break;
    // Ends the load, but an option's earlier failure takes precedence over this one.
    if (rv != ERROR_SUCCESS) return CqemSucceeded(result) ? Win32Failure(rv) : result;
    const DWORD loaded = LoadEntry(machine.Get(), user.Get(), name);
    if (!CqemSucceeded(loaded)) {
      std::fprintf(stderr, "qemCFGo: option %s not loaded: 0x%08X\n", name,
                   static_cast<unsigned>(loaded));
      if (CqemSucceeded(result)) result = loaded;
    }
  }
  return result;
}

DWORD CqemOptionStore::LoadEntry(HKEY machineKey, HKEY userKey, const char* name) {
  unsigned id = 0;
  // %X accepts the prefix too: "0x0000002A" gives 42. A name that does not start as a hex number
  // is refused.
  if (std::sscanf(name, "%X", &id) != 1) return QEM_E_INVALID_PARAMETER;
  Key option;
  if (RegOpenKeyExA(machineKey, name, 0, KEY_READ, option.Put()) != ERROR_SUCCESS) return QEM_E_INVALID_PARAMETER;
  // Enters the list only at the end, so each early return frees it and leaves no half-filled entry
  // in the store.
  auto entry = std::make_unique<CqemOptionEntry>();
  entry->m_lId = static_cast<LONG>(id);
  // The store-wide usages apply first; the option's own "Admin" and "User" replace them below
  // where present.
  entry->m_dwAdminUsage = m_dwDefaultAdminUsage;
  entry->m_dwUserUsage = m_dwDefaultUserUsage;
  entry->m_bAdministrator = m_bAdministrator;
  if (!ReadDword(option.Get(), "Type", entry->m_dwType)) return QEM_E_MODULE_INCOMPLETE;
  ReadDword(option.Get(), "Admin", entry->m_dwAdminUsage);
  ReadDword(option.Get(), "User", entry->m_dwUserUsage);

  // The user's value counts if the user usage allows it, or if this user is an administrator and
  // the admin usage does.
  const bool userMayOverride =
      (m_bAdministrator && (entry->m_dwAdminUsage & qem::options::kUsageUserValue)) ||
      (entry->m_dwUserUsage & qem::options::kUsageUserValue);
  // The first source that can be read wins: the user's value, then "Value", "DefaultValue" and the
  // type's own default. Without the right to override, a stored user value is not even looked at.
  const bool loaded =
      (userMayOverride && userKey && ReadStored(userKey, name, entry->m_dwType, entry->m_vValue)) ||
      ReadStored(option.Get(), "Value", entry->m_dwType, entry->m_vValue) ||
      ReadStored(option.Get(), "DefaultValue", entry->m_dwType, entry->m_vValue) ||
      SetDefault(entry->m_dwType, entry->m_vValue);
  if (!loaded) return QEM_E_MODULE_INCOMPLETE;
  m_entries.push_back(std::move(entry));
  return QEM_S_OK;
}

// The machine hive gets values only in option subkeys that already exist, while the user's key is
// created when needed and holds one value per option.
DWORD CqemOptionStore::Save(bool machine) {
  Key key;
  if (machine) {
    if (!OpenMachineKeyForWriting(key)) return QEM_E_NOT_INITIALIZED;
  } else if (RegCreateKeyExA(HKEY_CURRENT_USER, qem::options::kStoreKey, 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
    return QEM_E_NOT_INITIALIZED;
  }
  DWORD result = QEM_S_OK;
  for (auto& entry : m_entries) {
    if (!entry->m_bChanged) continue;
    const std::string name = OptionName(entry->m_lId);
    // Stays as the outcome when the option's subkey cannot be opened.
    DWORD written = QEM_E_MODULE_INCOMPLETE;
    if (machine) {
      Key option;
      if (RegOpenKeyExA(key.Get(), name.c_str(), 0, KEY_WRITE, option.Put()) == ERROR_SUCCESS)
        written = WriteValue(option.Get(), "Value", *entry);
    } else {
      written = WriteValue(key.Get(), name.c_str(), *entry);
    }
    // The mark goes only after a successful write, so the next Save tries a failed entry again.
    // The loop goes on meanwhile, and the first failure is the one returned.
    if (CqemSucceeded(written))
      entry->m_bChanged = false;
    else if (CqemSucceeded(result))
      result = written;
  }
  return result;
}
