// The branding record: defaults, the design object, value look-up.
#include "kernel/dialogs/branding.h"

#include <string>

#include "core/base/result_codes.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace {


constexpr DWORD kDefaultColours[9] = {0x48AF41, 0,        0x48AF41, 0,       0xFFFFFF,
                                      0xFFFFFF, 0xAFAFAF, 0x202020, 0xFFB060};

// The texts 102 and 301..313 in slot order; null: an empty VARIANT.
constexpr const char* kDefaultTexts[14] = {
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

// Slot of a number field: 104, 106, 110, 111, 112, 113, 103, 105, 107; -1 for another id.
int NumberSlot(LONG id) noexcept {
  constexpr LONG kOrder[9] = {104, 106, 110, 111, 112, 113, 103, 105, 107};
  for (int i = 0; i < 9; ++i)
    if (kOrder[i] == id) return i;
  return -1;
}

int TextSlot(LONG id) noexcept {
  if (id == CqemBranding::kProductName) return 0;
  if (id >= 301 && id <= 313) return static_cast<int>(id - 300);
  return -1;
}

BSTR BstrOf(const char* utf8) {
  const std::u16string wide = platform::Utf8ToUtf16(utf8);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Utf8Of(BSTR text) {
  if (!text) return {};
  return platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

}  // namespace

CqemBranding::CqemBranding() {
  for (int i = 0; i < 9; ++i) m_colours[static_cast<std::size_t>(i)] = kDefaultColours[i];
  for (std::size_t i = 0; i < m_texts.size(); ++i) {
    VariantInit(&m_texts[i]);
    if (kDefaultTexts[i]) {
      m_texts[i].vt = VT_BSTR;
      m_texts[i].bstrVal = BstrOf(kDefaultTexts[i]);
    }
  }
}

CqemBranding::~CqemBranding() {
  Release();
  for (VARIANT& text : m_texts) VariantClear(&text);
}

void CqemBranding::Release() noexcept {
  if (m_pDesign) {
    IqemDesign* design = m_pDesign;
    m_pDesign = nullptr;
    design->Release();
  }
  if (m_hDesignLibrary) {
    FreeLibrary(m_hDesignLibrary);
    m_hDesignLibrary = nullptr;
  }
}

DWORD CqemBranding::LoadDesign() noexcept {
  HMODULE self = nullptr;
  char path[4096] = {};
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&CqemGetBranding), &self))
    return 0x21000001u;
  const DWORD length = GetModuleFileNameA(self, path, sizeof path);
  if (length == 0 || length >= sizeof path) return 0x21000001u;
  std::string folder(path, length);
  const auto cut = folder.find_last_of("/\\");
  folder.erase(cut == std::string::npos ? 0 : cut + 1);
  return LoadDesignFrom(folder.c_str());
}

DWORD CqemBranding::LoadDesignFrom(const char* folder) noexcept {
  static_cast<void>(CoInitialize(nullptr));
  if (m_pDesign || !folder) return 0x21000001u;
  const std::string file = std::string(folder) + "qemDsgn.dll";
  m_hDesignLibrary = LoadLibraryA(file.c_str());
  if (!m_hDesignLibrary) return 0x21000001u;
  const auto getClassObject =
      reinterpret_cast<GetClassObjectFn>(GetProcAddress(m_hDesignLibrary, "DllGetClassObject"));
  IClassFactory* factory = nullptr;
  if (getClassObject &&
      SUCCEEDED(getClassObject(CLSID_QuillboxDesignO, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory))) &&
      factory) {
    IUnknown* instance = nullptr;
    const HRESULT created =
        factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&instance));
    factory->Release();
    if (SUCCEEDED(created) && instance) {
      void* design = nullptr;
      if (SUCCEEDED(instance->QueryInterface(IID_IqemDesign, &design)))
        m_pDesign = static_cast<IqemDesign*>(design);
      instance->Release();
    }
  }
  if (m_pDesign) ReadDesignValues();
  return 0x21000001u;
}

void CqemBranding::ReadDesignValues() noexcept {
  const auto read = [this](LONG id, VARIANT& value) {
    VariantInit(&value);
    LONG result = 0;
    return m_pDesign->GetValue(id, &value, &result) >= 0;
  };
  VARIANT value;
  m_uIcon = read(kIcon, value) ? value.ulVal : 0;
  VariantClear(&value);
  if (read(kProductName, value))
    m_productName.SetText(value.vt == VT_BSTR ? Utf8Of(value.bstrVal).c_str() : "");
  else
    m_productName.SetText("Varentek Quillbox");
  VariantClear(&value);
  for (LONG id = 201; id <= 209; ++id) {
    const std::size_t slot = static_cast<std::size_t>(id - 201);
    m_colours[slot] = read(id, value) ? value.ulVal : kDefaultColours[slot];
    VariantClear(&value);
  }
}

HRESULT CqemBranding::GetValue(LONG id, VARIANT* value, LONG* result) noexcept {
  if (m_pDesign) return m_pDesign->GetValue(id, value, result);
  DWORD status = 0x21000001u;
  const int number = NumberSlot(id);
  const int text = TextSlot(id);
  if (!value) {
    status = QEM_E_INVALID_PARAMETER;
  } else if (id == kIcon || (id >= 103 && id <= 113) || (id >= 201 && id <= 209)) {
    VariantClear(value);
    value->vt = VT_UI4;
    value->ulVal = id == kIcon   ? m_uIcon
                   : number >= 0 ? m_numbers[static_cast<std::size_t>(number)]
                   : id >= 201   ? m_colours[static_cast<std::size_t>(id - 201)]
                                 : 0;  // 108 and 109 have no field
  } else if (text >= 0) {
    VariantClear(value);
    const HRESULT copied = VariantCopy(value, &m_texts[static_cast<std::size_t>(text)]);
    if (FAILED(copied)) {
      value->vt = VT_ERROR;
      value->scode = copied;
    }
  } else {
    status = QEM_E_INVALID_PARAMETER;
  }
  if (result) *result = static_cast<LONG>(status);
  return 0;
}

DWORD CqemBranding::Colour(LONG id) const noexcept {
  return id >= 201 && id <= 209 ? m_colours[static_cast<std::size_t>(id - 201)] : 0;
}

CqemString CqemBranding::ProductNameOrDefault() const {
  CqemString name;
  name.SetText(m_productName.IsEmpty() ? "Varentek Quillbox" : m_productName.GetText());
  return name;
}

CqemString CqemBranding::Text(LONG id) const {
  CqemString out;
  const int slot = TextSlot(id);
  if (slot >= 0 && m_texts[static_cast<std::size_t>(slot)].vt == VT_BSTR)
    out.SetText(Utf8Of(m_texts[static_cast<std::size_t>(slot)].bstrVal).c_str());
  return out;
}

CqemBranding& CqemGetBranding() noexcept {
  static CqemBranding branding;
  return branding;
}
