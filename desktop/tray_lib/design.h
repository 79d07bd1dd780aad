// CqemDesign: the tray's design values (icons, colours, product texts) from the design object or
// from built-in defaults.
//
// With a design object loaded every request goes to it unchanged (its HRESULT, value and
// result). Without one: icons and numbers (101, 103 to 107, 110 to 113) and colours (201 to 209)
// answer VT_UI4, texts (102, 301 to 313) a copy of the stored VARIANT, all with result
// 0x21000001; any other id gives result 0xE100FFFC and leaves the value as it was. Always S_OK.
// A null result pointer is accepted everywhere. No lock: the tray's thread uses it.
#pragma once

#include <string>

#include "platform/automation/com_ptr.h"
#include "platform/automation/ole_types.h"
#include "platform/suite/design/design_interface.h"
#include "platform/ui/ui_types.h"

class CqemDesign final {
 public:
  CqemDesign();
  // Releases the design object, frees its module, clears the texts.
  ~CqemDesign();
  CqemDesign(const CqemDesign&) = delete;
  CqemDesign& operator=(const CqemDesign&) = delete;

  // The library's one design record.
  static CqemDesign& Instance();

  // Loads "qemDsgn.dll" from the tray library's folder (LoadFrom). Always 0x21000001.
  DWORD Load();
  // Loads the design module from folder (ending in '/') and creates its object; on any failure
  // the defaults stay in force. With an object, icon 101 (else this library's icon 101) and the
  // colours 201 to 209 (each its default when refused) are fetched. Each call creates a new
  // object over the previous one. Always 0x21000001.
  DWORD LoadFrom(const std::string& folder);
  HRESULT GetValue(LONG id, VARIANT* value, LONG* result);

  bool HasDesignObject() const noexcept { return static_cast<bool>(m_design); }
  // The colour field of 201 to 209 as loading left it (0 for another id).
  DWORD GetColourField(LONG id) const noexcept {
    return id >= 201 && id <= 209 ? m_crColours[id - 201] : 0;
  }

 private:
  static constexpr int kNumberCount = 9;
  static constexpr int kColourCount = 9;
  static constexpr int kTextCount = 14;

  // Index of a number or text field for an id, -1 for none.
  static int NumberIndex(LONG id) noexcept;
  static int TextIndex(LONG id) noexcept;
  static DWORD DefaultColour(LONG id) noexcept;
  void FetchValues(HINSTANCE library);

  HICON m_hIcon101 = nullptr;
  DWORD m_dwNumbers[kNumberCount] = {};  // ids 104, 106, 110, 111, 112, 113, 103, 105, 107
  DWORD m_crColours[kColourCount] = {};  // ids 201 to 209
  platform::ComPtr<IqemDesign> m_design;
  VARIANT m_vTexts[kTextCount];  // ids 102, 301 to 313
  HMODULE m_hDesignModule = nullptr;
};
