// The seven IqemOptions methods over the option store.
#include "desktop/options_server/options_object.h"

#include "core/base/result_codes.h"
#include "core/config/options_change_stamp.h"
#include "core/config/options_interface.h"
#include "desktop/options_server/options_store.h"
#include "platform/automation/variant.h"

namespace {

using platform::DispArgs;
using platform::DispatchError;


// A by-reference [out] argument; a null one (VT_BYREF with no target) is left out.
template <class T>
T* Out(DispArgs& args, UINT index, VARTYPE vt) {
  // Comes before Raw, so a missing argument gives null and each caller must test for it.
  if (args.IsMissing(index)) return nullptr;
  VARIANT& raw = args.Raw(index);
  // Only the exact type passes: for VT_I4 that is VT_BYREF | VT_I4, and a plain VT_I4 throws.
  if (raw.vt != (VT_BYREF | vt)) throw DispatchError(DISP_E_TYPEMISMATCH, "out argument");
  return static_cast<T*>(raw.byref);
}

// Sets the caller's result to 0 before the method does its work, so an unknown option leaves 0
// there and not an old value.
LONG* Result(DispArgs& args, UINT index) {
  LONG* result = Out<LONG>(args, index, VT_I4);
  if (result) *result = 0;
  return result;
}

void Answer(LONG* result, LONG value) {
  if (result) *result = value;
}

// The store's change count that clients keep their answers by; made with the first object.
CqemOptionsChangeStamp& Changes() {
  static CqemOptionsChangeStamp stamp;
  return stamp;
}

// Counted before the call that changed the store answers.
void CountChange() noexcept {
  CqemOptionsChangeStamp& stamp = Changes();
  // When Publish fails nothing is counted, and the change to the store still stands.
  if (stamp.Publish()) stamp.Count();
}

}  // namespace

CqemOptions::CqemOptions() : DispatchObject(qem::options::kProgId) {
  using namespace qem::options;
  CqemOptionStore& store = CqemOptionStore::Instance();
  // Load puts in the administrator entry before it can fail, so the store is not empty afterwards
  // and a failed load is not repeated by the next object.
  if (store.IsEmpty()) (void)store.Load();  // the first object's load reports nothing
  CountChange();

  AddMethod("GetOption", kGetOption, [](DispArgs& a, VARIANT*) {
    LONG* result = Result(a, 2);
    VARIANT* value = Out<VARIANT>(a, 1, VT_VARIANT);
    // An unknown id or a missing value argument is no error of the call: it answers S_OK and the
    // result stays 0.
    if (CqemOptionEntry* entry = CqemOptionStore::Instance().Find(a.Long(0)); entry && value) {
      // Frees what the caller's variant held; if its type cannot be cleared, it is reset so that
      // the copy starts from a valid one.
      if (VariantClear(value) != S_OK) VariantInit(value);
      const HRESULT hr = VariantCopy(value, &entry->m_vValue);
      if (FAILED(hr)) return hr;
      Answer(result, QEM_S_OK);
    }
    return S_OK;
  }, 3, 3);
  AddMethod("SetOption", kSetOption, [](DispArgs& a, VARIANT*) {
    LONG* result = Result(a, 2);
    CqemOptionEntry* entry = CqemOptionStore::Instance().Find(a.Long(0));
    if (!entry) return S_OK;
    VARIANT converted;
    VariantInit(&converted);
    // Converts into a temporary first, so a text that is no number, offered to a VT_I4 option,
    // leaves the stored value as it was.
    if (VariantChangeType(&converted, &a.Raw(1), 0, static_cast<VARTYPE>(entry->m_dwType)) != S_OK) {
      Answer(result, QEM_E_INVALID_PARAMETER);
      return S_OK;
    }
    VariantClear(&entry->m_vValue);
    // A plain copy hands any string over to the entry; clearing converted afterwards would free it
    // a second time.
    entry->m_vValue = converted;
    // Save writes only entries marked here.
    entry->m_bChanged = true;
    CountChange();
    Answer(result, QEM_S_OK);
    return S_OK;
  }, 3, 3);
  AddMethod("LoadOptions", kLoadOptions, [](DispArgs& a, VARIANT*) {
    LONG* result = Result(a, 0);
    const DWORD loaded = CqemOptionStore::Instance().Load();
    // Counted even when the load failed, because Load has emptied the store by then.
    CountChange();
    Answer(result, static_cast<LONG>(loaded));
    return S_OK;
  }, 1, 1);
  AddMethod("SaveOptions", kSaveOptions, [](DispArgs& a, VARIANT*) {
    LONG* result = Result(a, 0);
    const DWORD saved = CqemOptionStore::Instance().Save(false);
    CountChange();
    Answer(result, static_cast<LONG>(saved));
    return S_OK;
  }, 1, 1);
  AddMethod("GetOptionUsage", kGetOptionUsage, [](DispArgs& a, VARIANT*) {
    LONG* result = Result(a, 3);
    if (CqemOptionEntry* entry = CqemOptionStore::Instance().Find(a.Long(0))) {
      if (LONG* admin = Out<LONG>(a, 1, VT_I4)) *admin = static_cast<LONG>(entry->m_dwAdminUsage);
      if (LONG* user = Out<LONG>(a, 2, VT_I4)) *user = static_cast<LONG>(entry->m_dwUserUsage);
      Answer(result, QEM_S_OK);
    }
    return S_OK;
  }, 4, 4);
  // Does nothing, and leaves the caller's result as it was.
  AddMethod("LoadDefaultOptions", kLoadDefaultOptions, [](DispArgs&, VARIANT*) { return S_OK; }, 1, 1);
  AddMethod("SaveDefaultOptions", kSaveDefaultOptions, [](DispArgs& a, VARIANT*) {
    LONG* result = Result(a, 0);
    // True saves to the machine hive, where SaveOptions writes to the user's.
    const DWORD saved = CqemOptionStore::Instance().Save(true);
    CountChange();
    Answer(result, static_cast<LONG>(saved));
    return S_OK;
  }, 1, 1);
}

HRESULT CqemOptions::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject && riid == IID_IqemOptions) {
    *ppvObject = static_cast<IDispatch*>(this);
    // The caller receives a reference of its own and has to release it.
    AddRef();
    return S_OK;
  }
  return DispatchObject::QueryInterface(riid, ppvObject);
}
