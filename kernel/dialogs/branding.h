// CqemBranding: the kernel's look (product name, icon, caption colours, product texts), from
// built-in defaults or the suite's design object.
#pragma once

#include <array>

#include "core/base/byte_string.h"
#include "platform/automation/interfaces.h"
#include "platform/os/types.h"
#include "platform/ui/ui_types.h"

class IUnknown;

// The design object's interface: IDispatch's slots, then GetValue.
inline constexpr IID IID_IqemDesign = {
    0x908FC43B, 0x09DD, 0x4F92, {0xAD, 0xB6, 0x47, 0x5D, 0xAA, 0xBE, 0x80, 0x9E}};
inline constexpr CLSID CLSID_QuillboxDesignO = {
    0x6A4B5BD3, 0x87C3, 0x4825, {0xA6, 0x8D, 0xD7, 0xB3, 0x08, 0x96, 0x2C, 0xFC}};

class IqemDesign : public IDispatch {
 public:
  static constexpr const IID& kIid = IID_IqemDesign;
  virtual HRESULT GetValue(LONG id, VARIANT* value, LONG* result) = 0;

 protected:
  ~IqemDesign() = default;
};

class CqemBranding final {
 public:
  // Design value ids.
  static constexpr LONG kIcon = 101;
  static constexpr LONG kProductName = 102;
  static constexpr LONG kCaptionStart = 201;
  static constexpr LONG kCaptionEnd = 202;
  static constexpr LONG kCaptionText = 205;

  // The defaults of the table: colours, texts; product name empty, no design object.
  CqemBranding();
  // Releases the design object, frees its library, clears the texts.
  ~CqemBranding();
  CqemBranding(const CqemBranding&) = delete;
  CqemBranding& operator=(const CqemBranding&) = delete;

  // Loads "qemDsgn.dll" from the kernel library's folder and reads the object's values.
  // 0x21000001 in every case; a missing library, entry, class or interface keeps the defaults.
  DWORD LoadDesign() noexcept;
  // The same from another folder (ending in a separator): tests and other hosts.
  DWORD LoadDesignFrom(const char* folder) noexcept;
  // Releases the design object and frees its library; the values read stay.
  void ReleaseDesign() noexcept { Release(); }

  // With a design object: its HRESULT, the call forwarded unchanged. Without one: 0, and
  // *result (when not null) 0x21000001, or 0xE100FFFC for an unknown id with *value untouched:
  // 101, 103..113 and 201..209 as VT_UI4 numbers (101 the icon token), 102 and 301..313 as a
  // copy of the stored text (VT_EMPTY for 311 and 312; VT_ERROR with the HRESULT when the copy
  // fails).
  HRESULT GetValue(LONG id, VARIANT* value, LONG* result) noexcept;

  // Colour of design id 201..209.
  DWORD Colour(LONG id) const noexcept;
  const CqemString& ProductName() const noexcept { return m_productName; }
  // The product name, else "Varentek Quillbox".
  CqemString ProductNameOrDefault() const;
  // Text of 102 or 301..313 as UTF-8 (empty for an empty VARIANT or another id).
  CqemString Text(LONG id) const;

  // The kernel window, 0 until the kernel sets it: the parent of jobs that name none.
  HWND m_hKernelWindow = nullptr;

 private:
  void ReadDesignValues() noexcept;
  void Release() noexcept;

  CqemString m_productName;
  UINT m_uIcon = 0;                  // design value 101; 0 is the kernel's own icon
  std::array<DWORD, 9> m_numbers{};  // 104, 106, 110, 111, 112, 113, 103, 105, 107
  std::array<DWORD, 9> m_colours{};  // 201..209
  IqemDesign* m_pDesign = nullptr;
  std::array<VARIANT, 14> m_texts{};  // 102, 301..313
  HMODULE m_hDesignLibrary = nullptr;
};

// The kernel's one record.
CqemBranding& CqemGetBranding() noexcept;
