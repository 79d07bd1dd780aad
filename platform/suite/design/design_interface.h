// IqemDesign: the design object's interface, as the tray library calls it, and its identities.
#pragma once

#include "platform/automation/interfaces.h"

// {6A4B5BD3-87C3-4825-A68D-D7B308962CFC}
inline constexpr CLSID CLSID_QuillboxDesign = {
    0x6A4B5BD3, 0x87C3, 0x4825, {0xA6, 0x8D, 0xD7, 0xB3, 0x08, 0x96, 0x2C, 0xFC}};
// {908FC43B-09DD-4F92-ADB6-475DAABE809E}
inline constexpr IID IID_IqemDesign = {
    0x908FC43B, 0x09DD, 0x4F92, {0xAD, 0xB6, 0x47, 0x5D, 0xAA, 0xBE, 0x80, 0x9E}};

// IDispatch's seven slots, then GetValue in slot 7: not negative when value holds the answer
// (icons and colours a 32-bit number, texts a BSTR); *result the suite's status of the answer.
class IqemDesign : public IDispatch {
 public:
  static constexpr const IID& kIid = IID_IqemDesign;

  virtual HRESULT GetValue(LONG id, VARIANT* value, LONG* result) = 0;

 protected:
  ~IqemDesign() = default;
};
