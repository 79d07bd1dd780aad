// qemDsgn: the design object stand-in, answering the suite's design values from a fixed scheme.
//
// Icons 101 and 110 to 113 are this library's own icon resources; colours and texts are the
// tray's built-in scheme. Built with QEM_DESIGN_REFUSED_IDS (a brace list of ids), a test
// fixture refuses those ids with E_FAIL.
#include <atomic>
#include <initializer_list>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/guard.h"
#include "platform/automation/variant.h"
#include "platform/contract/result_codes.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/suite/design/design_interface.h"
#include "platform/ui/qt/resources.h"

// Answers numbered design questions with an icon handle, a number or a text, taken from this
// library's resources and built-in tables. A client enters through DllGetClassObject, which hands
// out a class factory; the factory makes reference-counted design objects, and their GetValue
// sorts the id by range and fills the caller's VARIANT. An object holds no state but its reference
// count, so one question never depends on an earlier one.
#define QEM_DESIGN_API extern "C" __attribute__((visibility("default")))

namespace {

#ifdef QEM_DESIGN_REFUSED_IDS
constexpr std::initializer_list<LONG> kRefused = QEM_DESIGN_REFUSED_IDS;
#else
constexpr std::initializer_list<LONG> kRefused = {};
#endif


// Looks the module up by the address of this very function, so the icons come from this library
// and not from the program that loaded it. The lookup leaves the module's reference count
// unchanged, so the handle needs no release.
HINSTANCE OwnInstance() {
  HMODULE self = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&OwnInstance), &self);
  return self;
}

const char* Text(LONG id) {
  switch (id) {
    case 102: case 301: case 302: case 303: case 308: return "Varentek Quillbox";
    case 304: case 309: return "Varentek";
    case 305: return "Varentek Quillbox Viewer";
    case 306: return "Varentek Quillbox Workflow";
    case 307: return "Quillbox CSP";
    case 310: return "Varentek Quillbox Card Wizard";
    case 313: return "Varentek Quillbox CRL Loader";
    default: return nullptr;  // 311, 312: empty
  }
}

// Writes value only when it returns true; GetValue relies on that to keep its 0 for other ids.
bool Colour(LONG id, ULONG& value) {
  static constexpr ULONG kColours[] = {0x48AF41, 0x000000, 0x48AF41, 0x000000, 0xFFFFFF,
                                       0xFFFFFF, 0xAFAFAF, 0x202020, 0xFFB060};
  if (id < 201 || id > 209) return false;
  // The table starts at id 201: 209 reads entry 8, 0xFFB060. The range check and the nine entries
  // must change together.
  value = kColours[id - 201];
  return true;
}

BSTR AnsiToBstr(const char* text) {
  // With -1 as the input length the count includes the terminator: "Varentek" gives 9. A failed
  // conversion gives 0 and ends as a null BSTR.
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return nullptr;
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  return SysAllocString(wide.c_str());
}

class DesignObject final : public IqemDesign {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IqemDesign) {
      *ppvObject = static_cast<IqemDesign*>(this);
      AddRef();
      return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    // The count is kept in a local because the members are gone after the delete.
    if (left == 0) delete this;
    return left;
  }
  // Only slot 7 is called by name-free callers; the dispatch slots answer that nothing is there.
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo) *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT GetValue(LONG id, VARIANT* value, LONG* result) override {
    if (result) *result = 0;
    if (!value) return E_POINTER;
    // Refused ids leave before value is touched, so the caller's VARIANT keeps its content.
    for (LONG refused : kRefused)
      if (refused == id) return E_FAIL;
    ULONG number = 0;
    if (id == 101 || (id >= 110 && id <= 113)) {
      // The answer carries the icon handle as a 32-bit number; 0 means that the icon was not
      // loaded.
      number = static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(
          LoadIconA(OwnInstance(), MAKEINTRESOURCEA(id))));
      if (!number) return E_FAIL;
    } else if ((id >= 103 && id <= 107) || Colour(id, number)) {
      // numbers 103 to 107 are 0 in this scheme
    } else if (id == 102 || (id >= 301 && id <= 313)) {
      VariantClear(value);
      // Ids 311 and 312 have no text: value stays VT_EMPTY after the clear, and the status is
      // still QEM_S_OK.
      if (const char* text = Text(id)) {
        value->bstrVal = AnsiToBstr(text);
        if (!value->bstrVal) return E_OUTOFMEMORY;
        // The type is set only once the BSTR exists, so running out of memory leaves an empty
        // VARIANT.
        value->vt = VT_BSTR;
      }
      if (result) *result = static_cast<LONG>(QEM_S_OK);
      return S_OK;
    } else {
      // An unknown id, such as 100, is reported through *result alone; value is not written.
      if (result) *result = QEM_E_INVALID_PARAMETER;
      return S_OK;
    }
    VariantClear(value);
    value->vt = VT_UI4;
    value->ulVal = number;
    if (result) *result = static_cast<LONG>(QEM_S_OK);
    return S_OK;
  }

 private:
  ~DesignObject() = default;
  // Starts at 1, the reference that the factory's Adopt takes over without another AddRef.
  std::atomic<ULONG> m_refs{1};
};

}  // namespace

QEM_DESIGN_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_QuillboxDesign) return CLASS_E_CLASSNOTAVAILABLE;
  return platform::automation::Guard([&] {
    auto factory = platform::MakeComObject<platform::ClassFactory>([] {
      return platform::ComPtr<IUnknown>::Adopt(static_cast<IqemDesign*>(new DesignObject()));
    });
    // The caller gets a reference of its own here; the local one ends with the lambda.
    return factory->QueryInterface(riid, ppv);
  });
}

// S_FALSE tells COM to keep the library loaded, so no count of live objects is needed.
QEM_DESIGN_API HRESULT DllCanUnloadNow() { return S_FALSE; }
