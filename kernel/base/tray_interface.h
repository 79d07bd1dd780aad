// The tray component's two faces as the kernel reaches them: the COM object Quillbox.TrayO
// (interface IqemTraySvr, served by the tray program or in process) and the eighteen exports of
// the tray library qemTrayLib. Texts are wide in the COM methods (BSTRs) and UTF-8 in the
// library; a null text stays null. Window handles travel as the session's 32-bit numbers.
#pragma once

#include "platform/automation/interfaces.h"

// {78633191-EC19-404F-B009-AAF6A6BB5DE3}: Quillbox.TrayO
inline constexpr CLSID CLSID_QuillboxTrayO = {
    0x78633191, 0xEC19, 0x404F, {0xB0, 0x09, 0xAA, 0xF6, 0xA6, 0xBB, 0x5D, 0xE3}};
// {D2BD5D72-5F65-4B5D-8C4E-D696D524D433}
inline constexpr IID IID_IqemTraySvr = {
    0xD2BD5D72, 0x5F65, 0x4B5D, {0x8C, 0x4E, 0xD6, 0x96, 0xD5, 0x24, 0xD4, 0x33}};
inline constexpr const char* kQuillboxTrayOProgId = "Quillbox.TrayO";

class IqemTraySvr : public IDispatch {
 public:
  static constexpr const IID& kIid = IID_IqemTraySvr;

  virtual HRESULT setActiveWindow(LONG window) = 0;
  virtual HRESULT qemHideChipIcon(BSTR reader) = 0;
  virtual HRESULT qemAddChipMenuItem(BSTR reader, LONG textId, LONG commandId) = 0;
  virtual HRESULT qemAddSEMMenuItem(LONG textId, LONG commandId) = 0;
  virtual HRESULT qemSetDsgnColors(LONG first, LONG second) = 0;
  virtual HRESULT qemStopSEMRotation() = 0;
  virtual HRESULT qemStartSEMRotation() = 0;
  virtual HRESULT qemMMVAlert(BSTR toolTip, BSTR text, BSTR headline) = 0;
  virtual HRESULT qemSetSEMWindow(LONG window) = 0;
  virtual HRESULT qemCardUnknown(BSTR reader, LONG value) = 0;
  virtual HRESULT qemCardIdentify(BSTR reader, LONG value) = 0;
  virtual HRESULT qemCardActive(BSTR reader, LONG value) = 0;
  virtual HRESULT qemCardPresent(BSTR reader, LONG value) = 0;
  virtual HRESULT qemCardIdentified(BSTR reader, BSTR cardName, LONG value) = 0;
  virtual HRESULT qemCardAbsent(BSTR reader, LONG value) = 0;
  virtual HRESULT qemAddChipTray(BSTR reader, LONG sourceId) = 0;
  virtual HRESULT qemStartTrayApplication(LONG mode) = 0;
  virtual HRESULT qemStopTrayApplication() = 0;
  virtual HRESULT qemShowInfoDialog(LONG textId) = 0;
  virtual HRESULT qemHideInfoDialog() = 0;

 protected:
  ~IqemTraySvr() = default;
};

// The tray library's exports, in the order the kernel binds them: the one declaration of their
// types, for the kernel's bindings and the library's definitions (desktop/tray_lib/exports.cpp
// checks its exports against them). Each answers a LONG that the callers do not read.
namespace qem::tray {
using StartTrayFn = LONG (*)(DWORD window, BYTE mode);
using ReaderValueFn = LONG (*)(const char* reader, LONG value);  // qemAddChipTray, qemCard*
using CardIdentifiedFn = LONG (*)(const char* reader, const char* cardName, LONG value);
using AlertFn = LONG (*)(const char* toolTip, const char* text, const char* headline);
using NoArgumentFn = LONG (*)();
using ColorsFn = LONG (*)(LONG first, LONG second);
using SemMenuItemFn = LONG (*)(LONG textId, LONG commandId);
using ChipMenuItemFn = LONG (*)(const char* reader, LONG textId, LONG commandId);
using ReaderFn = LONG (*)(const char* reader);
using TextNumberFn = LONG (*)(LONG textId);

inline constexpr const char* kExports[18] = {
    "qemStartTray",       "qemAddChipTray",      "qemCardAbsent",      "qemCardActive",
    "qemCardPresent",     "qemCardIdentified",   "qemCardIdentify",    "qemCardUnknown",
    "qemMMVAlert",        "qemStartSEMRotation", "qemStopSEMRotation", "qemSetDsgnColors",
    "qemStopTray",        "qemAddSEMMenuItem",   "qemAddChipMenuItem", "qemHideChipIcon",
    "qemShowInformation", "qemHideInformation",
};
}  // namespace qem::tray
