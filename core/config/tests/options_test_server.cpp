// The test options object: registry-backed store, dispatch members, class registration.
#include "core/config/tests/options_test_server.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/config/options_interface.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/guid.h"
#include "platform/automation/variant.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace options_test {
namespace {

using platform::ComPtr;
using platform::DispArgs;
using platform::DispatchError;
using qem::options::kStoreKey;

// Serves the client's server mode from inside the test process: a COM class whose dispatch members
// read and change an in-memory copy of the options in the registry. RegisteredOptionsServer
// registers a class factory, and the objects it makes share one Store. The first object loads that
// store from the machine's key and the user's key; later calls read and change the entries, and
// saving writes the changed ones to the user's key. The registry must therefore be filled before
// the first object is made. Store results travel in an out argument, while the HRESULT tells
// whether the call itself worked.
constexpr LONG kOk = static_cast<LONG>(0x21000001u);
// Codes are signed because they travel as VT_I4; the cast keeps the bits, so the 0xE1 codes are
// negative. Besides these, 0 means that no entry has the id.
constexpr LONG kNotConvertible = static_cast<LONG>(0xE100FFFCu);
constexpr LONG kMissing = static_cast<LONG>(0xE100FFF3u);
constexpr LONG kNotAllowed = static_cast<LONG>(0xE100FFF1u);

// A VARIANT owned by the store.
struct Value {
  VARIANT v;
  // VariantCopy and VariantClear look at the old type first, so the variant must be initialised
  // before either sees it.
  Value() { VariantInit(&v); }
  Value(const Value& other) {
    VariantInit(&v);
    (void)VariantCopy(&v, &other.v);
  }
  Value& operator=(const Value& other) {
    // VariantCopy frees the old content and duplicates a string, so each Value owns its own. That
    // lets entries be copied into the vector and destroyed independently.
    if (this != &other) (void)VariantCopy(&v, &other.v);
    return *this;
  }
  ~Value() { (void)VariantClear(&v); }
};

struct Entry {
  // -1 is reserved for the administrator flag, which has no key in the registry.
  LONG id = 0;
  // The number in the section's "Type"; mostly a VARTYPE, but 30 and 34 are handled as cases of
  // their own.
  DWORD type = 0;
  Value value;
  DWORD userUsage = 0;
  DWORD adminUsage = 0;
  // Set by Store::Set and cleared once SaveUserValues has written the entry.
  bool changed = false;
};

// Owns one registry handle and closes it at the end; copying is off because two owners would close
// it twice. Use a fresh object for each key, as neither Open nor Create closes a handle already
// held.
class RegKey final {
 public:
  RegKey() = default;
  ~RegKey() {
    if (m_key) RegCloseKey(m_key);
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  bool Open(HKEY root, const std::string& path, REGSAM access) {
    return RegOpenKeyExA(root, path.c_str(), 0, access, &m_key) == ERROR_SUCCESS;
  }
  bool Create(HKEY root, const std::string& path) {
    return RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                           nullptr) == ERROR_SUCCESS;
  }
  HKEY Get() const { return m_key; }
  explicit operator bool() const { return m_key != nullptr; }

  // A missing value and one that is not a REG_DWORD both give nullopt, so callers can supply a
  // default with value_or.
  std::optional<DWORD> Number(const char* name) const {
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
      return std::nullopt;
    return data;
  }

  // The raw data and its registry type.
  bool Raw(const char* name, DWORD& type, std::vector<BYTE>& data) const {
    DWORD size = 0;
    // The first query passes no buffer and only learns the size.
    if (RegQueryValueExA(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return false;
    // The extra zero byte ends a text stored without its terminator, and gives data[0] something
    // to read when the value is empty.
    data.assign(size + 1, 0);
    return RegQueryValueExA(m_key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
  }

 private:
  HKEY m_key = nullptr;
};

// A stored value read as an option of the given type: numbers from REG_DWORD data, texts from
// REG_SZ data.
bool ReadStored(const RegKey& key, const char* name, DWORD optionType, VARIANT& out) {
  DWORD type = 0;
  std::vector<BYTE> data;
  // The user's key may not exist, so an unopened key counts as no value. Wherever this function
  // returns false, out is untouched and Load can try the next source.
  if (!key || !key.Raw(name, type, data)) return false;
  DWORD number = 0;
  // The bytes are stored lowest first: 2a 00 00 00 gives 42. The top byte is cast before its
  // shift, since 0x80 or more shifted by 24 does not fit an int.
  if (type == REG_DWORD)
    number = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
  const bool isNumber = type == REG_DWORD;
  switch (optionType) {
    case VT_I2:
      if (!isNumber) return false;
      out.vt = VT_I2;
      // Keeps the low 16 bits: 0x00012345 becomes 0x2345.
      out.iVal = static_cast<SHORT>(number & 0xFFFF);
      return true;
    case VT_I4:
    case VT_INT:
      if (!isNumber) return false;
      out.vt = VT_I4;
      out.lVal = static_cast<LONG>(number);
      return true;
    case VT_R8:
      if (!isNumber) return false;
      out.vt = VT_R8;
      out.dblVal = number;
      return true;
    case VT_BOOL:
      if (!isNumber) return false;
      out.vt = VT_BOOL;
      // VARIANT_TRUE is -1, so any non-zero number is mapped to it and not copied.
      out.boolVal = number ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case VT_UI1:
      out.vt = VT_UI1;
      // Takes the first byte whatever the registry type: the number 0x12345678 gives 0x78.
      out.bVal = data[0];
      return true;
    case VT_BSTR:
    case VT_I1:
    case 30: {
      if (type != REG_SZ) return false;
      const std::u16string text = platform::Utf8ToUtf16(reinterpret_cast<const char*>(data.data()));
      out.vt = VT_BSTR;
      // An empty text still gets an allocated string of length 0, not a null pointer.
      out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      return true;
    }
    default:
      return false;
  }
}

// The last resort when neither the user nor the machine has a readable value. VT_UI1, VT_I1 and 30
// have no default, so for them the function fails and Load stops with kMissing.
bool SetDefault(DWORD optionType, VARIANT& out) {
  switch (optionType) {
    case VT_I2:
      out.vt = VT_I2;
      out.iVal = 0;
      return true;
    case VT_I4:
    // ReadStored does not know type 34, so such an option always loads as 0.
    case 34:
      out.vt = VT_I4;
      out.lVal = 0;
      return true;
    case VT_R8:
      out.vt = VT_R8;
      out.dblVal = 0;
      return true;
    case VT_BSTR:
    case VT_INT:
      out.vt = VT_BSTR;
      out.bstrVal = SysAllocStringLen(nullptr, 0);
      return true;
    case VT_BOOL:
      out.vt = VT_BOOL;
      out.boolVal = VARIANT_FALSE;
      return true;
    default:
      return false;
  }
}

// Gives the variant type that ReadStored produces for an option, so that Set converts a new value
// to the form a loaded one has: VT_INT is held as VT_I4, and VT_I1 and 30 as strings.
VARTYPE StoredType(DWORD optionType) {
  switch (optionType) {
    case VT_I1:
    case 30:
      return VT_BSTR;
    case VT_INT:
      return VT_I4;
    default:
      return static_cast<VARTYPE>(optionType);
  }
}

// The options in memory. Objects on different threads share one store, so every public method
// takes the lock for its whole run.
class Store final {
 public:
  LONG Load(const ServerSettings& settings) {
    std::lock_guard lock(m_mutex);
    // Loading again starts afresh, so values set but not saved are lost.
    m_entries.clear();
    RegKey full;
    // The test's setting decides if there is one; otherwise whoever can open the store with full
    // access counts as administrator.
    const bool administrator =
        settings.administrator.value_or(full.Open(HKEY_LOCAL_MACHINE, kStoreKey, KEY_ALL_ACCESS));
    m_administrator = administrator;
    // The flag is added first, so id -1 can be read even when the store is missing. The reference
    // is used only until the next entry is added, which may move the vector's contents.
    Entry& self = m_entries.emplace_back();
    self.id = -1;
    self.adminUsage = 0xC0000000u;
    self.value.v.vt = VT_BOOL;
    self.value.v.boolVal = administrator ? VARIANT_TRUE : VARIANT_FALSE;

    RegKey machine;
    if (!machine.Open(HKEY_LOCAL_MACHINE, kStoreKey, KEY_READ)) return kMissing;
    RegKey user;
    (void)user.Open(HKEY_CURRENT_USER, kStoreKey, KEY_READ);
    const DWORD defaultAdmin = machine.Number("Admin").value_or(0);
    const DWORD defaultUser = machine.Number("User").value_or(0);
    for (DWORD index = 0;; ++index) {
      char name[64];
      // RegEnumKeyExA overwrites the length with that of the name found, so it is set to the full
      // buffer in each round.
      DWORD length = sizeof name;
      const LONG rc =
          RegEnumKeyExA(machine.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
      // The only way out with success; the other returns leave the entries read so far in place.
      if (rc == ERROR_NO_MORE_ITEMS) return kOk;
      if (rc != ERROR_SUCCESS) return static_cast<LONG>(0xEFFF0000u | static_cast<DWORD>(rc));
      RegKey sub;
      if (!sub.Open(machine.Get(), name, KEY_READ)) return kNotConvertible;
      const std::optional<DWORD> type = sub.Number("Type");
      if (!type) return kMissing;
      Entry entry;
      // Base 16 accepts the 0x prefix and digits of either case: "0x0000002A" gives 42. Ids from
      // 0x80000000 up become negative.
      entry.id = static_cast<LONG>(std::strtoul(name, nullptr, 16));
      entry.type = *type;
      entry.adminUsage = sub.Number("Admin").value_or(defaultAdmin);
      entry.userUsage = sub.Number("User").value_or(defaultUser);
      // The Admin bit helps only an administrator, the User bit everyone. With Admin 1 and User 0,
      // as in option 0x51, an administrator gets the user's value and others get the machine's.
      const bool userFirst =
          (administrator && (entry.adminUsage & qem::options::kUsageUserValue)) ||
          (entry.userUsage & qem::options::kUsageUserValue);
      VARIANT& v = entry.value.v;
      // Tries the user's value, then "Value", then "DefaultValue", then the type's default, and
      // stops at the first that works. A user value of the wrong registry type is passed over, not
      // reported.
      if (!(userFirst && ReadStored(user, name, entry.type, v)) &&
          !ReadStored(sub, "Value", entry.type, v) &&
          !ReadStored(sub, "DefaultValue", entry.type, v) && !SetDefault(entry.type, v))
        return kMissing;
      m_entries.push_back(entry);
    }
  }

  LONG Get(LONG id, VARIANT& out) {
    std::lock_guard lock(m_mutex);
    const Entry* entry = Find(id);
    // An unknown id answers 0 and leaves out as it was.
    if (!entry) return 0;
    (void)VariantCopy(&out, &entry->value.v);
    return kOk;
  }

  LONG Set(LONG id, const VARIANT& value) {
    std::lock_guard lock(m_mutex);
    Entry* entry = Find(id);
    if (!entry) return 0;
    // Converts into a temporary, so a value that does not fit leaves the entry as it was.
    Value converted;
    if (FAILED(VariantChangeType(&converted.v, &value, 0, StoredType(entry->type))))
      return kNotConvertible;
    entry->value = converted;
    entry->changed = true;
    return kOk;
  }

  LONG SaveUserValues() {
    std::lock_guard lock(m_mutex);
    RegKey key;
    if (!key.Create(HKEY_CURRENT_USER, kStoreKey)) return kNotAllowed;
    // Keeps the first failure only; the loop goes on, so one bad entry does not hold back the
    // others.
    LONG result = kOk;
    for (Entry& entry : m_entries) {
      if (!entry.changed || entry.id == -1) continue;
      char name[16];
      // Id 42 becomes "0x0000002A". Load looks the value up by the machine key's name, and
      // registry names ignore case, so sections in lower-case digits match too.
      std::snprintf(name, sizeof name, "0x%08X", static_cast<DWORD>(entry.id));
      LONG failure = 0;  // a result code, or 0 when written
      if (entry.type == VT_BSTR || entry.type == 30) {
        // A null string pointer is a valid empty BSTR, so it is written as an empty text.
        const std::string text =
            platform::Utf16ToUtf8(entry.value.v.bstrVal ? entry.value.v.bstrVal : u"");
        const LONG rc =
            RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
        if (rc != ERROR_SUCCESS) failure = static_cast<LONG>(0xEFFF0000u | static_cast<DWORD>(rc));
      } else {
        Value number;
        if (FAILED(VariantChangeType(&number.v, &entry.value.v, 0, VT_UI4))) {
          failure = kNotConvertible;
        } else {
          const DWORD data = number.v.ulVal;
          const LONG rc = RegSetValueExA(key.Get(), name, 0, REG_DWORD,
                                         reinterpret_cast<const BYTE*>(&data), sizeof data);
          if (rc != ERROR_SUCCESS)
            failure = static_cast<LONG>(0xEFFF0000u | static_cast<DWORD>(rc));
        }
      }
      // An entry that failed stays marked, so the next save tries it again.
      if (failure == 0)
        entry.changed = false;
      else if (result == kOk)
        result = failure;
    }
    return result;
  }

  // The two out numbers are written only when the id exists.
  bool Usage(LONG id, LONG& admin, LONG& user) {
    std::lock_guard lock(m_mutex);
    const Entry* entry = Find(id);
    if (!entry) return false;
    admin = static_cast<LONG>(entry->adminUsage);
    user = static_cast<LONG>(entry->userUsage);
    return true;
  }

 private:
  // The caller must hold m_mutex and drop the pointer before releasing it, because Load clears the
  // vector. If an id occurs twice, the first entry wins.
  Entry* Find(LONG id) {
    for (Entry& entry : m_entries)
      if (entry.id == id) return &entry;
    return nullptr;
  }

  std::mutex m_mutex;
  std::vector<Entry> m_entries;
  bool m_administrator = false;
};

// Accepts only a non-null pointer to a long; anything else throws, so the members can write
// through the result without a check of their own.
LONG* OutLong(DispArgs& args, UINT index) {
  VARIANT& arg = args.Raw(index);
  if (arg.vt != (VT_BYREF | VT_I4) || !arg.plVal)
    throw DispatchError(DISP_E_TYPEMISMATCH, "out long expected");
  return arg.plVal;
}

VARIANT* OutVariant(DispArgs& args, UINT index) {
  VARIANT& arg = args.Raw(index);
  if (arg.vt != (VT_BYREF | VT_VARIANT) || !arg.pvarVal)
    throw DispatchError(DISP_E_TYPEMISMATCH, "out variant expected");
  return arg.pvarVal;
}

}  // namespace

// Held by the server, by its factory and by each object, so an object that a client still holds
// keeps its store after the server is gone.
struct RegisteredOptionsServer::Shared {
  ServerSettings settings;
  Store store;
  // Makes the first object load the store; later ones find it as it stands, with any changes.
  std::once_flag loaded;
  // Only ever grows, while alive falls again as objects are destroyed.
  std::atomic<int> made{0};
  std::atomic<int> alive{0};
};

namespace {

class TestOptions final : public platform::DispatchObject {
 public:
  explicit TestOptions(std::shared_ptr<RegisteredOptionsServer::Shared> shared)
      : DispatchObject(qem::options::kProgId),
        m_shared(std::move(shared)),
        m_owner(std::this_thread::get_id()) {
    // The parameter has been moved from by now, so the member is used.
    ++m_shared->made;
    ++m_shared->alive;
    std::call_once(m_shared->loaded, [this] { (void)m_shared->store.Load(m_shared->settings); });
    // The members capture these by reference. Both live in Shared, which m_shared keeps for as
    // long as the object exists.
    Store& store = m_shared->store;
    const ServerSettings& settings = m_shared->settings;
    AddMethod(
        "GetOption", qem::options::kGetOption,
        [&store, &settings](DispArgs& args, VARIANT*) {
          const LONG id = args.Long(0);
          VARIANT* value = OutVariant(args, 1);
          LONG* result = OutLong(args, 2);
          *result = 0;
          // Compared as DWORD, because an id such as 0x80000000 arrives as a negative long. The
          // call itself fails here, unlike a code in the out argument.
          if (settings.failingId && static_cast<DWORD>(id) == *settings.failingId) return E_FAIL;
          using Answer = ServerSettings::AdministratorAnswer;
          // Any answer but Flag bypasses the store for id -1. Text gives a string with kOk; the
          // rest leave the result at 0, which looks like an unknown id.
          if (id == -1 && settings.administratorAnswer != Answer::Flag) {
            if (settings.administratorAnswer == Answer::Text) {
              (void)VariantClear(value);
              value->vt = VT_BSTR;
              value->bstrVal = SysAllocString(u"perhaps");
              *result = kOk;
            }
            return S_OK;
          }
          *result = store.Get(id, *value);
          // The call succeeds even when the store reports a failure; the caller must look at the
          // third argument.
          return S_OK;
        },
        3, 3);
    AddMethod(
        "SetOption", qem::options::kSetOption,
        [&store](DispArgs& args, VARIANT*) {
          Value value;
          // Follows a by-reference argument to its value, so callers may pass the new value either
          // way.
          if (FAILED(VariantCopyInd(&value.v, &args.Raw(1))))
            throw DispatchError(E_INVALIDARG, "value");
          *OutLong(args, 2) = store.Set(args.Long(0), value.v);
          return S_OK;
        },
        3, 3);
    AddMethod(
        "LoadOptions", qem::options::kLoadOptions,
        [&store, &settings](DispArgs& args, VARIANT*) {
          *OutLong(args, 0) = store.Load(settings);
          return S_OK;
        },
        1, 1);
    AddMethod(
        "SaveOptions", qem::options::kSaveOptions,
        [&store](DispArgs& args, VARIANT*) {
          *OutLong(args, 0) = store.SaveUserValues();
          return S_OK;
        },
        1, 1);
    AddMethod(
        "GetOptionUsage", qem::options::kGetOptionUsage,
        [&store](DispArgs& args, VARIANT*) {
          // The out arguments are checked before the store is asked, so a wrong one throws before
          // anything is written.
          LONG* admin = OutLong(args, 1);
          LONG* user = OutLong(args, 2);
          LONG* result = OutLong(args, 3);
          *result = store.Usage(args.Long(0), *admin, *user) ? kOk : 0;
          return S_OK;
        },
        4, 4);
  }

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    // Also answers to the interface id of the class being served, with the plain dispatch pointer.
    // A null ppvObject is left to the base class.
    if (ppvObject && riid == qem::options::kServerClasses[m_shared->settings.serverClass].iid) {
      *ppvObject = static_cast<IDispatch*>(this);
      // The caller owns the returned pointer and will release it.
      AddRef();
      return S_OK;
    }
    return DispatchObject::QueryInterface(riid, ppvObject);
  }

  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    // The object answers only on the thread that made it, so a client that carries the bare
    // pointer to another thread gets an error and not a result.
    if (std::this_thread::get_id() != m_owner) return RPC_E_WRONG_THREAD;
    return DispatchObject::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult,
                                  pExcepInfo, puArgErr);
  }

 private:
  // Private, so the object cannot live on the stack or be deleted from outside; its lifetime
  // follows the reference count.
  ~TestOptions() override { --m_shared->alive; }

  std::shared_ptr<RegisteredOptionsServer::Shared> m_shared;
  std::thread::id m_owner;
};

// HKCR\<progId>\CLSID, as the options object's registration writes it.
void RegisterProgId(const char* progId, const CLSID& clsid) {
  // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
  OLECHAR text[40] = {};
  StringFromGUID2(clsid, text, 40);
  const std::string braced = platform::Utf16ToUtf8(text);
  HKEY key = nullptr;
  const std::string path = std::string(progId) + "\\CLSID";
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  // A null name writes the key's default value, which is where COM looks for the class id.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(braced.c_str()),
                 static_cast<DWORD>(braced.size() + 1));
  RegCloseKey(key);
}

}  // namespace

RegisteredOptionsServer::RegisteredOptionsServer(const ServerSettings& settings)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->settings = settings;
  // The factory captures this copy and not the server itself, so making objects does not depend on
  // the server's address or lifetime.
  std::shared_ptr<Shared> shared = m_shared;
  auto factory = platform::MakeComObject<platform::ClassFactory>(
      [shared] { return ComPtr<IUnknown>(platform::MakeComObject<TestOptions>(shared)); });
  const CLSID& clsid = qem::options::kServerClasses[settings.serverClass].clsid;
  // Registered for both contexts, so a client may ask for an in-process or a local server.
  // REGCLS_MULTIPLEUSE lets one registration serve repeated requests. The result is kept for
  // StartServer to check.
  m_registration =
      CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                            REGCLS_MULTIPLEUSE, &m_cookie);
  // Only class 0 gets the program ids; the others can be reached by their class id alone.
  if (settings.serverClass == 0) {
    RegisterProgId(qem::options::kProgId, clsid);
    RegisterProgId(qem::options::kVersionedProgId, clsid);
  }
}

RegisteredOptionsServer::~RegisteredOptionsServer() {
  // The cookie means something only if the registration succeeded. Revoking stops new objects,
  // while those already made live on.
  if (SUCCEEDED(m_registration)) (void)CoRevokeClassObject(m_cookie);
}

ServerSettings ServingClass(int serverClass) {
  ServerSettings settings;
  settings.serverClass = serverClass;
  return settings;
}

// Overrides the check Load would make, so a test can play either role whatever its rights on the
// registry.
ServerSettings WithAdministrator(bool administrator) {
  ServerSettings settings;
  settings.administrator = administrator;
  return settings;
}

ServerSettings Answering(ServerSettings::AdministratorAnswer answer) {
  ServerSettings settings;
  settings.administratorAnswer = answer;
  return settings;
}

// GetOption for this id then answers E_FAIL; other ids work as usual.
ServerSettings FailingOn(DWORD id) {
  ServerSettings settings;
  settings.failingId = id;
  return settings;
}

int RegisteredOptionsServer::ObjectsMade() const noexcept { return m_shared->made.load(); }

// Falls back to 0 once every object made has been released.
int RegisteredOptionsServer::ObjectsAlive() const noexcept { return m_shared->alive.load(); }

}  // namespace options_test
