// Certificate stores: opening and closing, snapshots of store files, enumeration, search,
// adding and deleting certificates, and the store controls.
#include "platform/certstore/cert_store.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "platform/certstore/internal/guard.h"
#include "platform/certstore/internal/store_model.h"
#include "platform/certstore/internal/store_watch.h"
#include "platform/os/ascii_case.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"

namespace platform::certstore {

// ---- store objects

StoreObject::~StoreObject() { RemoveStoreWatch(this, nullptr); }

// The handle is the object's token in the handle table, not its address, so Find can look a
// caller's value up without dereferencing it.
HCERTSTORE StoreObject::Handle() const { return TokenToHandle(m_dwToken); }

// The count starts at one for the handle being returned, and it is set before the object enters
// the table, so no thread can find an object with no opens. The table's own reference keeps the
// object alive until EraseWhenUnused removes it.
HCERTSTORE StoreObject::Insert(std::shared_ptr<StoreState> state) {
  auto object = std::make_shared<StoreObject>(std::move(state));
  object->m_nOpens = 1;
  object->m_dwToken = HandleInsert(object);
  return object->Handle();
}

// Null for anything that is no live store. The returned reference keeps the object usable for the
// length of a call even when another thread closes the last handle meanwhile.
std::shared_ptr<StoreObject> StoreObject::Find(HCERTSTORE handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  // Tokens have 32 bits. Without the range check the cast below would cut a larger value down:
  // 0x100000005 would become 5 and might name another store.
  if (value == 0 || value > 0xFFFFFFFFu) return nullptr;
  return HandleGet<StoreObject>(static_cast<DWORD>(value));
}

void StoreObject::AddOpen() {
  std::lock_guard lock(m_mutex);
  ++m_nOpens;
}

// Gives back one open and returns false when none was left. With two opens the first call leaves 1
// and the watch stays; the second reaches 0, ends the change notices and erases the object if no
// context holds it.
bool StoreObject::ReleaseOpen() {
  bool last;
  {
    std::lock_guard lock(m_mutex);
    if (m_nOpens == 0) return false;  // closed once too often; only contexts hold it
    last = --m_nOpens == 0;
  }
  // The notices end with the last open, not with the object, which contexts may keep alive much
  // longer.
  if (last) RemoveStoreWatch(this, nullptr);
  EraseWhenUnused();
  return true;
}

// Contexts are counted apart from opens: either count alone keeps the store in the table, so a
// closed store is still found through its handle while a context lives.
void StoreObject::AddContext() {
  std::lock_guard lock(m_mutex);
  ++m_nContexts;
}

void StoreObject::ReleaseContext() {
  {
    std::lock_guard lock(m_mutex);
    --m_nContexts;
  }
  EraseWhenUnused();
}

int StoreObject::Contexts() const {
  std::lock_guard lock(m_mutex);
  return m_nContexts;
}

// Called after each count goes down; whichever of the two reaches zero last causes the erase. A
// token of 0 has no table entry to remove.
void StoreObject::EraseWhenUnused() {
  bool erase;
  {
    std::lock_guard lock(m_mutex);
    erase = m_nOpens == 0 && m_nContexts == 0 && m_dwToken != 0;
  }
  // Outside the lock: the table's reference may be the last but one (the caller holds another).
  if (erase) HandleErase(m_dwToken);
}

// ---- snapshots

namespace {

// The file's records as elements, reusing the snapshot's element of each certificate still there.
DWORD Merge(StoreState& state, const std::vector<StoreRecord>& records, ElementList& out) {
  // Rebuilds the list in the file's order. With a snapshot of A, B and a file of B, C, out becomes
  // the same B object and a new C. Keeping the object matters: contexts point to it, and
  // enumeration and deletion find their place by its identity, not by its bytes.
  out.clear();
  // Each snapshot element is handed out once, so two equal encodings in the list stay two separate
  // elements.
  std::vector<bool> used(state.elements.size(), false);
  for (const StoreRecord& record : records) {
    std::shared_ptr<Element> element;
    for (std::size_t i = 0; i < state.elements.size() && !element; ++i) {
      if (!used[i] && state.elements[i]->der == record.der) {
        used[i] = true;
        element = state.elements[i];
      }
    }
    if (!element) element = NewElement(record.der.data(), static_cast<DWORD>(record.der.size()));
    // One record that gives no element refuses the whole file; the caller's snapshot has not been
    // touched yet.
    if (!element) return ERROR_INVALID_DATA;
    out.push_back(element);
  }
  // Only now, so a file that does not parse leaves every property as it was.
  for (std::size_t i = 0; i < records.size(); ++i) out[i]->properties = records[i].properties;
  return 0;
}

// Only the encoding and the persistent properties go to the file; an element's key and
// memoryProperties stay in this process.
std::vector<StoreRecord> ToRecords(const ElementList& elements) {
  std::vector<StoreRecord> records;
  for (const auto& element : elements) records.push_back({element->der, element->properties});
  return records;
}

// The caller holds state.mutex and has checked that location is set. Elements and stamp are
// replaced together and only after both steps succeeded, so a failure leaves the old snapshot with
// its matching stamp.
DWORD ReloadLocked(StoreState& state) {
  std::vector<StoreRecord> records;
  FileStamp stamp;
  if (DWORD rc = ReadStoreFile(*state.location, records, stamp); rc != 0) return rc;
  ElementList elements;
  if (DWORD rc = Merge(state, records, elements); rc != 0) return rc;
  state.elements = std::move(elements);
  state.loaded = stamp;
  return 0;
}

}  // namespace

// A memory store has nothing to read again, so this succeeds without doing anything.
DWORD ReloadStore(StoreState& state) {
  std::lock_guard lock(state.mutex);
  return state.location ? ReloadLocked(state) : 0;
}

// Compares the file's present stamp with the one of the last load, without reading the
// certificates. Always false for a memory store.
bool StoreFileChanged(StoreState& state) {
  std::lock_guard lock(state.mutex);
  return state.location && !(StampOf(*state.location) == state.loaded);
}

// Every change of a store's list goes through here. The callback edits a copy of the list: 0
// commits it, kUnchanged counts as success without a write, and any other code discards the copy
// and is returned. The copy holds the same Element objects, though, so a callback that means to
// fail must do so before altering one.
DWORD ChangeStore(StoreState& state, const std::function<DWORD(ElementList&)>& change) {
  std::lock_guard lock(state.mutex);
  if (!state.location) {
    ElementList elements = state.elements;
    const DWORD rc = change(elements);
    if (rc == kUnchanged) return 0;
    if (rc == 0) state.elements = std::move(elements);
    return rc;
  }
  // Held until the function returns, so reading, changing and writing are one step for everyone
  // who takes the file lock. The order is the state's mutex first, then the file lock.
  StoreLock fileLock;
  if (DWORD rc = fileLock.Acquire(*state.location); rc != 0) return rc;
  // Read afresh under the lock: changes of other handles and processes stay.
  std::vector<StoreRecord> records;
  FileStamp stamp;
  if (DWORD rc = ReadStoreFile(*state.location, records, stamp); rc != 0) return rc;
  ElementList elements;
  if (DWORD rc = Merge(state, records, elements); rc != 0) return rc;
  // Copied rather than moved: the callback needs its own list, and the rollback below needs this
  // one. The snapshot is now up to date even if the change itself is refused.
  state.elements = elements;
  state.loaded = stamp;

  const DWORD rc = change(elements);
  if (rc == kUnchanged) return 0;
  if (rc == 0) {
    const DWORD written = WriteStoreFile(*state.location, ToRecords(elements), stamp);
    if (written == 0) {
      state.elements = std::move(elements);
      state.loaded = stamp;
      return 0;
    }
    // The file is as it was: so are the certificates and their properties.
    ElementList restored;
    // The callback may have altered properties of shared elements. Merging the records read before
    // the change finds the same objects again and puts their old properties back, so held contexts
    // stay attached.
    if (Merge(state, records, restored) == 0) state.elements = std::move(restored);
    return written;
  }
  return rc;
}

// Takes over incoming, which must not belong to another store's list. The disposition matters only
// when the store already holds the same encoding; otherwise the element is simply appended.
BOOL AddElementToStore(HCERTSTORE hCertStore, std::shared_ptr<Element> incoming, DWORD disposition,
                       PCCERT_CONTEXT* storeContext) {
  // Cleared first, so every failure below leaves the caller with null.
  if (storeContext) *storeContext = nullptr;
  const auto store = StoreObject::Find(hCertStore);
  if (!store || disposition < CERT_STORE_ADD_NEW ||
      disposition > CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES)
    return Fail(kInvalidArg);
  StoreState& state = store->State();
  if (state.readOnly) return Fail(kAccessDenied);
  const bool fileBacked = state.location.has_value();
  std::shared_ptr<Element> result;
  const DWORD rc = ChangeStore(state, [&](ElementList& elements) -> DWORD {
    // Equality means the same DER bytes, and for a file-backed store the list searched is the one
    // just read from the file.
    const auto held = std::find_if(elements.begin(), elements.end(),
                                   [&](const auto& e) { return e->der == incoming->der; });
    if (held == elements.end()) {
      elements.push_back(incoming);
      result = incoming;
      return 0;
    }
    switch (disposition) {
      case CERT_STORE_ADD_NEW:
        return CRYPT_E_EXISTS;
      // The held certificate wins: emplace adds only missing ids. If it has property 11 and
      // incoming has 11 and 13, its 11 stays, 13 is added and the file is written. If nothing was
      // added, kUnchanged spares the write.
      case CERT_STORE_ADD_USE_EXISTING: {
        result = *held;
        bool changed = false;
        for (const auto& [id, value] : incoming->properties)
          changed |= result->properties.emplace(id, value).second;
        // A key is not part of the file, so gaining one does not count as a change to write.
        if (!result->key) result->key = incoming->key;
        return changed ? 0 : kUnchanged;
      }
      case CERT_STORE_ADD_ALWAYS:
        // A file keeps one copy of each certificate, as the registry-backed stores do.
        if (!fileBacked) {
          elements.push_back(incoming);
          result = incoming;
          return 0;
        }
        *held = incoming;
        break;
      case CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES:
        // Here the incoming certificate wins: its own values stay and the held copy supplies only
        // the ids it lacks.
        for (const auto& [id, value] : (*held)->properties) incoming->properties.emplace(id, value);
        if (!incoming->key) incoming->key = (*held)->key;
        *held = incoming;
        break;
      default:  // CERT_STORE_ADD_REPLACE_EXISTING
        *held = incoming;
        break;
    }
    result = incoming;
    return 0;
  });
  if (rc != 0) return Fail(rc);
  if (storeContext) {
    std::size_t position = 0;
    {
      // ChangeStore has released the mutex, so the place is looked up anew. If another thread
      // removed the certificate meanwhile, position is the list's size, which NextIndex copes
      // with.
      std::lock_guard lock(state.mutex);
      const auto at = std::find(state.elements.begin(), state.elements.end(), result);
      position = static_cast<std::size_t>(at - state.elements.begin());
    }
    *storeContext = NewContext(store, result, position);
  }
  return TRUE;
}

}  // namespace platform::certstore

using namespace platform::certstore;

namespace {

constexpr std::string_view kPredefined[] = {"My", "Root", "CA", "SPC", "AddressBook", "Trust"};

// The store's name as kept on disk, or nothing for a name that cannot be a file name here.
std::optional<std::string> DiskName(const std::string& name) {
  // The length limit and the ban on a leading dot also rule out "." and "..".
  if (name.empty() || name.size() > 100 || name[0] == '.') return std::nullopt;
  for (char ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_' && ch != '.')
      return std::nullopt;
  // Gives each store one spelling, hence one file: "ROOT" and "root" both become "Root", while
  // "MyStore" becomes "mystore".
  for (std::string_view known : kPredefined)
    if (platform::EqualsNoCase(name, known)) return std::string(known);
  return platform::LowerAsciiText(name);
}

// An exact comparison is enough, because DiskName has already given the predefined names their
// fixed spelling.
bool IsPredefined(const std::string& diskName) {
  return std::find(std::begin(kPredefined), std::end(kPredefined), diskName) !=
         std::end(kPredefined);
}

HCERTSTORE FailStore(DWORD code) {
  SetLastError(code);
  return nullptr;
}

enum class Provider { Unknown, Memory, SystemA, SystemW };

// The provider argument is either a small number in a pointer's clothing or a real string. Values
// up to 0xFFFF are only compared, never read as text; null ends as Unknown.
Provider ProviderOf(LPCSTR provider) {
  const auto value = reinterpret_cast<std::uintptr_t>(provider);
  if (value == reinterpret_cast<std::uintptr_t>(CERT_STORE_PROV_MEMORY)) return Provider::Memory;
  if (value == reinterpret_cast<std::uintptr_t>(CERT_STORE_PROV_SYSTEM_A)) return Provider::SystemA;
  if (value == reinterpret_cast<std::uintptr_t>(CERT_STORE_PROV_SYSTEM_W)) return Provider::SystemW;
  if (value > 0xFFFF) {  // the providers' names, as CryptoAPI also accepts them
    if (platform::EqualsNoCase(provider, "Memory")) return Provider::Memory;
    // The plain name means the wide form, so pvPara is then read as UTF-16.
    if (platform::EqualsNoCase(provider, "System")) return Provider::SystemW;
  }
  return Provider::Unknown;
}

// The element after the previous context's in the list (the one that took its place when it
// was removed meanwhile).
std::size_t NextIndex(const ElementList& elements, const ContextView& previous) {
  // The remembered position is tried first, then the element is searched for. In A, B, C with B at
  // 1: if A is deleted, B is found at 0 and the walk goes on at 1, which is C. If B itself is
  // deleted, index 1 already holds C.
  if (previous.position < elements.size() && elements[previous.position] == previous.element)
    return previous.position + 1;
  const auto at = std::find(elements.begin(), elements.end(), previous.element);
  if (at != elements.end()) return static_cast<std::size_t>(at - elements.begin()) + 1;
  // The cap covers a list that has become shorter than the remembered position; the caller's loop
  // then ends at once.
  return std::min(previous.position, elements.size());
}

// The next element after previous that matches; the previous context is freed.
template <class Match>
PCCERT_CONTEXT NextMatching(HCERTSTORE hCertStore, PCCERT_CONTEXT previous, Match&& match) {
  // Shared by enumeration and all searches. The previous context must come from this very store
  // object, since its position means nothing in another list. It is freed on refusal too, so the
  // caller never has to.
  const auto store = StoreObject::Find(hCertStore);
  std::optional<ContextView> view;
  if (previous) view = FindContext(previous);
  if (!store || (previous && (!view || view->store != store))) {
    if (previous) CertFreeCertificateContext(previous);
    SetLastError(kInvalidArg);
    return nullptr;
  }
  // Only the start of a walk triggers the automatic reload; continuing calls use the snapshot as
  // it stands.
  StoreState& state = store->State();
  // A failed reload keeps the snapshot; the walk goes on over what is known.
  if (!previous && state.autoResync && StoreFileChanged(state)) ReloadStore(state);
  std::shared_ptr<Element> found;
  std::size_t position = 0;
  {
    // The match runs with the mutex held, so it may read properties that other threads change, but
    // it should stay short and must not change the store.
    std::lock_guard lock(state.mutex);
    for (std::size_t i = view ? NextIndex(state.elements, *view) : 0; i < state.elements.size();
         ++i) {
      if (match(*state.elements[i])) {
        found = state.elements[i];
        position = i;
        break;
      }
    }
  }
  // The new context is made before the previous one is freed. If the store's handles are all
  // closed, the previous context may be the last thing keeping it in the table.
  PCCERT_CONTEXT next = found ? NewContext(store, found, position) : nullptr;
  if (previous) CertFreeCertificateContext(previous);
  // Set after the free, so that nothing done there can replace the code the caller reads.
  if (!next) SetLastError(CRYPT_E_NOT_FOUND);
  return next;
}

bool HasProperty(const Element& element, DWORD id) {
  // The hashes are computed from the encoding, so every certificate has them.
  if (id == CERT_SHA1_HASH_PROP_ID || id == CERT_MD5_HASH_PROP_ID) return true;
  if (element.properties.count(id) || element.memoryProperties.count(id)) return true;
  // A key spec can also be derived from the key provider info. The recursion asks for a different
  // id, so it goes one level deep.
  return id == CERT_KEY_SPEC_PROP_ID && HasProperty(element, CERT_KEY_PROV_INFO_PROP_ID);
}

}  // namespace

HCERTSTORE CertOpenStore(LPCSTR lpszStoreProvider, DWORD dwEncodingType,
                         HCRYPTPROV_LEGACY hCryptProv, DWORD dwFlags, const void* pvPara) noexcept {
  return Guarded(
      [&]() -> HCERTSTORE {
        const Provider provider = ProviderOf(lpszStoreProvider);
        if (provider == Provider::Unknown) return FailStore(kInvalidArg);
        // Each open gets a state and snapshot of its own; only CertDuplicateStore shares one.
        auto state = std::make_shared<StoreState>();
        state->readOnly = (dwFlags & CERT_STORE_READONLY_FLAG) != 0;
        // A state without a location is what marks a memory store everywhere else.
        if (provider == Provider::Memory) return StoreObject::Insert(state);

        if (!pvPara) return FailStore(kInvalidArg);
        const std::string name = provider == Provider::SystemA
                                     ? std::string(static_cast<const char*>(pvPara))
                                     : platform::Utf16ToUtf8(static_cast<const char16_t*>(pvPara));
        const auto diskName = DiskName(name);
        if (!diskName) return FailStore(kInvalidArg);
        StoreLocation location;
        switch (dwFlags & CERT_SYSTEM_STORE_LOCATION_MASK) {
          case 0:
          case CERT_SYSTEM_STORE_CURRENT_USER:
            location.folder = platform::UserConfigDir() + "certstore/";
            break;
          case CERT_SYSTEM_STORE_LOCAL_MACHINE:
            location.folder = platform::RootDir() + "certstore/";
            break;
          default:
            return FailStore(kInvalidArg);
        }
        location.name = *diskName;

        // Handled before the existence checks and without making a handle. Null is returned either
        // way, so the last error alone tells success (0) from failure.
        if (dwFlags & CERT_STORE_DELETE_FLAG) {
          StoreLock lock;
          DWORD rc = lock.Acquire(location);
          if (rc == 0) rc = DeleteStoreFile(location);
          SetLastError(rc);
          return nullptr;
        }
        const bool exists = StampOf(location).exists;
        if ((dwFlags & CERT_STORE_OPEN_EXISTING_FLAG) && !exists && !IsPredefined(location.name))
          return FailStore(ERROR_FILE_NOT_FOUND);
        if ((dwFlags & CERT_STORE_CREATE_NEW_FLAG) && exists) return FailStore(ERROR_FILE_EXISTS);
        state->location = location;
        // Loaded before Insert, so an unreadable file leaves no handle behind.
        if (DWORD rc = ReloadStore(*state); rc != 0) return FailStore(rc);
        return StoreObject::Insert(state);
      },
      nullptr);
}

HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV_LEGACY hProv, LPCSTR szSubsystemProtocol) noexcept {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, hProv, CERT_SYSTEM_STORE_CURRENT_USER,
                       szSubsystemProtocol);
}

// The same handle value comes back with one more open counted, so it needs one more close.
HCERTSTORE CertDuplicateStore(HCERTSTORE hCertStore) noexcept {
  return Guarded(
      [&]() -> HCERTSTORE {
        const auto store = StoreObject::Find(hCertStore);
        if (!store) return FailStore(kInvalidArg);
        store->AddOpen();
        return hCertStore;
      },
      nullptr);
}

BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags) noexcept {
  if (!hCertStore) return TRUE;
  return Guarded(
      [&]() -> BOOL {
        // This reference keeps the object alive after ReleaseOpen may have erased it from the
        // table, so that its contexts can still be counted below.
        const auto store = StoreObject::Find(hCertStore);
        if (!store) return Fail(kInvalidArg);
        // FORCE is no reason to free contexts that callers still hold: they keep the store.
        if (!store->ReleaseOpen()) return Fail(kInvalidArg);
        if ((dwFlags & CERT_CLOSE_STORE_CHECK_FLAG) && store->Contexts() > 0)
          return Fail(CRYPT_E_PENDING_CLOSE);
        return TRUE;
      },
      FALSE);
}

BOOL CertControlStore(HCERTSTORE hCertStore, DWORD dwFlags, DWORD dwCtrlType,
                      const void* pvCtrlPara) noexcept {
  return Guarded(
      [&]() -> BOOL {
        const auto store = StoreObject::Find(hCertStore);
        if (!store) return Fail(kInvalidArg);
        StoreState& state = store->State();
        const HANDLE event = pvCtrlPara ? *static_cast<const HANDLE*>(pvCtrlPara) : nullptr;
        switch (dwCtrlType) {
          case CERT_STORE_CTRL_RESYNC: {
            if (DWORD rc = ReloadStore(state); rc != 0) return Fail(rc);
            // For a memory store the event is ignored here and the call succeeds, whereas
            // NOTIFY_CHANGE refuses it.
            if (event && state.location) {
              if (DWORD rc = AddStoreWatch(store.get(), *state.location, event); rc != 0)
                return Fail(rc);
            }
            return TRUE;
          }
          case CERT_STORE_CTRL_NOTIFY_CHANGE: {
            if (!event) return Fail(kInvalidArg);
            if (!state.location) return Fail(ERROR_NOT_SUPPORTED);
            const DWORD rc = AddStoreWatch(store.get(), *state.location, event);
            return rc == 0 ? TRUE : Fail(rc);
          }
          case CERT_STORE_CTRL_CANCEL_NOTIFY:
            if (!event) return Fail(kInvalidArg);
            RemoveStoreWatch(store.get(), event);
            return TRUE;
          // Only sets the flag; the reload happens in NextMatching. It applies to all duplicates
          // of the handle, and no control clears it.
          case CERT_STORE_CTRL_AUTO_RESYNC: {
            std::lock_guard lock(state.mutex);
            state.autoResync = true;
            return TRUE;
          }
          case CERT_STORE_CTRL_COMMIT:
            return TRUE;
          default:
            return Fail(kInvalidArg);
        }
      },
      FALSE);
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore,
                                           PCCERT_CONTEXT pPrevCertContext) noexcept {
  return Guarded(
      [&] {
        return NextMatching(hCertStore, pPrevCertContext, [](const Element&) { return true; });
      },
      static_cast<PCCERT_CONTEXT>(nullptr));
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                          DWORD dwFindFlags, DWORD dwFindType,
                                          const void* pvFindPara,
                                          PCCERT_CONTEXT pPrevCertContext) noexcept {
  return Guarded(
      [&]() -> PCCERT_CONTEXT {
        // Bad arguments must free the previous context as well, as NextMatching does, so that a
        // search loop can stop on null without cleaning up.
        auto refuse = [&]() -> PCCERT_CONTEXT {
          if (pPrevCertContext) CertFreeCertificateContext(pPrevCertContext);
          SetLastError(kInvalidArg);
          return nullptr;
        };
        if (dwFindFlags != 0 || (dwFindType != CERT_FIND_ANY && !pvFindPara)) return refuse();
        switch (dwFindType) {
          case CERT_FIND_ANY:
            return NextMatching(hCertStore, pPrevCertContext, [](const Element&) { return true; });
          case CERT_FIND_EXISTING: {
            const auto wanted = FindContext(static_cast<PCCERT_CONTEXT>(pvFindPara));
            if (!wanted) return refuse();
            const Bytes der = wanted->element->der;
            return NextMatching(hCertStore, pPrevCertContext,
                                [&](const Element& e) { return e.der == der; });
          }
          case CERT_FIND_SHA1_HASH: {
            const auto* blob = static_cast<const CRYPT_HASH_BLOB*>(pvFindPara);
            if (blob->cbData != 20 || !blob->pbData) return refuse();
            const Bytes wanted(blob->pbData, blob->pbData + 20);
            return NextMatching(hCertStore, pPrevCertContext, [&](const Element& e) {
              BYTE digest[20];
              unsigned int n = 0;
              return EVP_Digest(e.der.data(), e.der.size(), digest, &n, EVP_sha1(), nullptr) == 1 &&
                     Bytes(digest, digest + 20) == wanted;
            });
          }
          case CERT_FIND_SUBJECT_NAME:
          case CERT_FIND_ISSUER_NAME: {
            const auto* blob = static_cast<const CERT_NAME_BLOB*>(pvFindPara);
            // An empty name may come with a null pointer; it then matches only certificates whose
            // name is empty.
            if (blob->cbData && !blob->pbData) return refuse();
            const Bytes wanted(blob->pbData, blob->pbData + blob->cbData);
            const bool subject = dwFindType == CERT_FIND_SUBJECT_NAME;
            return NextMatching(hCertStore, pPrevCertContext, [&](const Element& e) {
              return (subject ? e.decoded->Subject() : e.decoded->Issuer()) == wanted;
            });
          }
          case CERT_FIND_PROPERTY: {
            const DWORD id = *static_cast<const DWORD*>(pvFindPara);
            return NextMatching(hCertStore, pPrevCertContext,
                                [&](const Element& e) { return HasProperty(e, id); });
          }
          default:
            return refuse();
        }
      },
      static_cast<PCCERT_CONTEXT>(nullptr));
}

BOOL CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                      const BYTE* pbCertEncoded, DWORD cbCertEncoded,
                                      DWORD dwAddDisposition,
                                      PCCERT_CONTEXT* ppCertContext) noexcept {
  if (ppCertContext) *ppCertContext = nullptr;
  return Guarded(
      [&]() -> BOOL {
        if (!(dwCertEncodingType & X509_ASN_ENCODING) || !pbCertEncoded) return Fail(kInvalidArg);
        auto element = NewElement(pbCertEncoded, cbCertEncoded);
        if (!element) return Fail(CRYPT_E_ASN1_BADTAG);
        return AddElementToStore(hCertStore, std::move(element), dwAddDisposition, ppCertContext);
      },
      FALSE);
}

BOOL CertAddCertificateContextToStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pCertContext,
                                      DWORD dwAddDisposition,
                                      PCCERT_CONTEXT* ppStoreContext) noexcept {
  if (ppStoreContext) *ppStoreContext = nullptr;
  return Guarded(
      [&]() -> BOOL {
        const auto view = FindContext(pCertContext);
        if (!view) return Fail(kInvalidArg);
        // A new element, so later property changes in one store do not show in the other. The
        // source's mutex is released before the target's is taken: they may be the same store, and
        // two threads copying in opposite directions cannot block each other.
        auto element = std::make_shared<Element>();
        {
          std::lock_guard lock(view->store->State().mutex);
          element->der = view->element->der;
          element->decoded = view->element->decoded;
          element->properties = view->element->properties;
          element->memoryProperties = view->element->memoryProperties;
          element->key = view->element->key;
        }
        return AddElementToStore(hCertStore, std::move(element), dwAddDisposition, ppStoreContext);
      },
      FALSE);
}

BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT pCertContext) noexcept {
  return Guarded(
      [&]() -> BOOL {
        const auto view = FindContext(pCertContext);
        if (!view) return Fail(kInvalidArg);
        StoreState& state = view->store->State();
        DWORD rc = kAccessDenied;
        if (!state.readOnly) {
          rc = ChangeStore(state, [&](ElementList& elements) -> DWORD {
            // Searches by identity, not by encoding: of two equal copies in a memory store,
            // exactly the context's own is removed.
            const auto at = std::find(elements.begin(), elements.end(), view->element);
            // Someone else's deletion counts as success, and nothing is written.
            if (at == elements.end()) return kUnchanged;  // gone already
            elements.erase(at);
            return 0;
          });
        }
        // The context is freed on every path, as CryptoAPI does.
        ReleaseContext(pCertContext);
        // The last error is set after the context is released, so the release cannot overwrite it.
        return rc == 0 ? TRUE : Fail(rc);
      },
      FALSE);
}
