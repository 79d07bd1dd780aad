// The design record: defaults, loading the design component, answering by id.
#include "desktop/tray_lib/design.h"

#include <string>

#include "core/base/result_codes.h"
#include "desktop/tray_lib/tray_app.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/ui/qt/resources.h"

namespace {

// Answers requests for design values from a loaded design object, or else from fields the
// constructor fills with built-in defaults. Load passes the tray's folder to LoadFrom, which takes
// an object straight from the module's class factory and lets FetchValues copy the icon and the
// colours into the same fields. GetValue hands a request to the object when there is one, and
// otherwise finds the field through NumberIndex, TextIndex or the colour offset.
constexpr const char* kDesignModule = "qemDsgn.dll";
// The position here is the index into m_dwNumbers, so 104 is field 0 and 103 is field 6;
// reordering one without the other would mix up the values.
constexpr LONG kNumberIds[] = {104, 106, 110, 111, 112, 113, 103, 105, 107};
constexpr LONG kIcon101 = 101;
constexpr LONG kFirstColour = 201;
constexpr LONG kLastColour = 209;
constexpr LONG kText102 = 102;
constexpr LONG kFirstText = 301;
constexpr LONG kLastText = 313;

// The texts of ids 102, 301 to 313; null: an empty VARIANT.
constexpr const char* kDefaultTexts[] = {
    "Varentek Quillbox",              // 102
    "Varentek Quillbox",              // 301
    "Varentek Quillbox",              // 302
    "Varentek Quillbox",              // 303
    "Varentek",                       // 304
    "Varentek Quillbox Viewer",       // 305
    "Varentek Quillbox Workflow",     // 306
    "Quillbox CSP",                   // 307
    "Varentek Quillbox",              // 308
    "Varentek",                       // 309
    "Varentek Quillbox Card Wizard",  // 310
    nullptr,                          // 311
    nullptr,                          // 312
    "Varentek Quillbox CRL Loader",   // 313
};

// A BSTR VARIANT of the ANSI text; VT_ERROR E_OUTOFMEMORY when it cannot be made.
void SetText(VARIANT& value, const char* text) {
  // The array elements arrive uninitialised, so this must be VariantInit; VariantClear would act
  // on an indeterminate type. A null text stays VT_EMPTY.
  VariantInit(&value);
  if (!text) return;
  // With -1 the count includes the closing null, so "Varentek" gives 9. A count of 0 means the
  // conversion failed and leads to the error VARIANT below.
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  BSTR bstr = nullptr;
  if (length > 0) {
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    bstr = SysAllocString(wide.c_str());
  }
  if (bstr) {
    value.vt = VT_BSTR;
    value.bstrVal = bstr;
  } else {
    value.vt = VT_ERROR;
    value.scode = E_OUTOFMEMORY;
  }
}

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);

}  // namespace

CqemDesign::CqemDesign() {
  for (LONG id = kFirstColour; id <= kLastColour; ++id)
    m_crColours[id - kFirstColour] = DefaultColour(id);
  for (int i = 0; i < kTextCount; ++i) SetText(m_vTexts[i], kDefaultTexts[i]);
}

CqemDesign::~CqemDesign() {
  // The object goes before its module, because releasing it runs code inside that module.
  m_design = nullptr;
  if (m_hDesignModule) FreeLibrary(m_hDesignModule);
  for (auto& text : m_vTexts) VariantClear(&text);
}

CqemDesign& CqemDesign::Instance() {
  static CqemDesign design;
  return design;
}

// Serves the constructor and FetchValues alike, so a colour the object refuses falls back to the
// value it has without an object.
DWORD CqemDesign::DefaultColour(LONG id) noexcept {
  switch (id) {
    case 201: case 203: return 0x48AF41;
    case 202: case 204: return 0x000000;
    case 205: case 206: return 0xFFFFFF;
    case 207: return 0xAFAFAF;
    case 208: return 0x202020;
    case 209: return 0xFFB060;
    default: return 0;
  }
}

int CqemDesign::NumberIndex(LONG id) noexcept {
  for (int i = 0; i < kNumberCount; ++i)
    if (kNumberIds[i] == id) return i;
  return -1;
}

// Follows the order of kDefaultTexts: 102 is entry 0, 301 is entry 1 and 313 is entry 13.
int CqemDesign::TextIndex(LONG id) noexcept {
  if (id == kText102) return 0;
  if (id >= kFirstText && id <= kLastText) return static_cast<int>(id - kFirstText) + 1;
  return -1;
}

DWORD CqemDesign::Load() { return LoadFrom(CqemTrayApp::Instance().GetModuleFolder()); }

DWORD CqemDesign::LoadFrom(const std::string& folder) {
  // The tray's thread joins an apartment for the design object; it is never left again.
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HMODULE library = LoadLibraryA((folder + kDesignModule).c_str());
  // Nothing has been replaced yet at this point, so an object from an earlier call stays in use.
  if (!library) return QEM_S_OK;
  if (m_hDesignModule) FreeLibrary(m_hDesignModule);
  m_hDesignModule = library;

  platform::ComPtr<IqemDesign> design;
  auto getClassObject =
      reinterpret_cast<GetClassObjectFn>(GetProcAddress(library, "DllGetClassObject"));
  // The factory comes directly from the module's export, so the component needs no registration.
  if (getClassObject) {
    platform::ComPtr<IClassFactory> factory;
    if (SUCCEEDED(getClassObject(CLSID_QuillboxDesign, IID_IClassFactory, factory.PutVoid())) &&
        factory) {
      platform::ComPtr<IUnknown> instance;
      if (SUCCEEDED(factory->CreateInstance(nullptr, IID_IUnknown, instance.PutVoid())) && instance)
        (void)instance.As(&design);
    }
  }
  m_design = design;
  if (m_design) FetchValues(CqemTrayApp::Instance().GetModuleInstance());
  return QEM_S_OK;
}

// Needs m_design set, which LoadFrom checks first. One VARIANT serves all requests and is cleared
// in between, since an answer may own memory.
void CqemDesign::FetchValues(HINSTANCE library) {
  VARIANT value;
  VariantInit(&value);
  LONG result = 0;
  if (SUCCEEDED(m_design->GetValue(kIcon101, &value, &result)))
    m_hIcon101 = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(value.ulVal));
  else
    m_hIcon101 = LoadIconA(library, MAKEINTRESOURCEA(kIcon101));
  for (LONG id = kFirstColour; id <= kLastColour; ++id) {
    VariantClear(&value);
    m_crColours[id - kFirstColour] = SUCCEEDED(m_design->GetValue(id, &value, &result))
                                         ? value.ulVal
                                         : DefaultColour(id);
  }
  VariantClear(&value);
}

HRESULT CqemDesign::GetValue(LONG id, VARIANT* value, LONG* result) {
  if (result) *result = 0;
  if (m_design) return m_design->GetValue(id, value, result);
  if (result) *result = static_cast<LONG>(QEM_S_OK);
  DWORD number = 0;
  bool isNumber = true;
  if (id == kIcon101) {
    number = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(m_hIcon101));
  } else if (const int index = NumberIndex(id); index >= 0) {
    number = m_dwNumbers[index];
  } else if (id >= kFirstColour && id <= kLastColour) {
    number = m_crColours[id - kFirstColour];
  } else {
    isNumber = false;
  }
  if (isNumber) {
    if (value) {
      // Frees what the caller's VARIANT held, so it must come in initialised.
      VariantClear(value);
      value->vt = VT_UI4;
      value->ulVal = number;
    }
    return S_OK;
  }
  if (const int index = TextIndex(id); index >= 0) {
    if (value) {
      VariantClear(value);
      // The caller gets a string of its own and may clear it without touching m_vTexts. If the
      // copy fails, the error goes into the value while the call still returns S_OK.
      const HRESULT copied = VariantCopy(value, &m_vTexts[index]);
      if (FAILED(copied)) {
        value->vt = VT_ERROR;
        value->scode = copied;
      }
    }
    return S_OK;
  }
  if (result) *result = static_cast<LONG>(QEM_E_INVALID_PARAMETER);
  return S_OK;
}
