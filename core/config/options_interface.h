// The options object's automation contract as its clients and servers share it.
//
// The options object ("Quillbox.OptionsO") is a dual interface; its clients call it through
// IDispatch::Invoke with the DISPIDs below, so an in-process object and a proxy to the local
// server answer alike. Every method returns S_OK and reports its outcome through its last
// argument, a by-reference VT_I4 (plResult); other outputs are by-reference arguments too.
#pragma once

#include "core/base/result_codes.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

// An apartment-bound object was called from a thread of another apartment.
#ifndef RPC_E_WRONG_THREAD
#define RPC_E_WRONG_THREAD static_cast<HRESULT>(0x8001010E)
#endif

// {0DD9DD30-AF19-496B-85D1-670060C8BA3E}, ProgID "Quillbox.OptionsO" (".1" the versioned one).
inline constexpr CLSID CLSID_qemOptions = {
    0x0DD9DD30, 0xAF19, 0x496B, {0x85, 0xD1, 0x67, 0x00, 0x60, 0xC8, 0xBA, 0x3E}};
// {5BF2646B-015A-4A87-B2AC-B38CA44AD442}
inline constexpr IID IID_IqemOptions = {
    0x5BF2646B, 0x015A, 0x4A87, {0xB2, 0xAC, 0xB3, 0x8C, 0xA4, 0x4A, 0xD4, 0x42}};

namespace qem::options {

inline constexpr char kProgId[] = "Quillbox.OptionsO";
inline constexpr char kVersionedProgId[] = "Quillbox.OptionsO.1";

// The contexts the client creates the object in: in-process server and handler, local server.
inline constexpr DWORD kServerContext = 0x1 | 0x2 | 0x4;

// A class and the interface asked of it when creating the options object.
struct ServerClass {
  CLSID clsid;
  IID iid;
};

// The options object itself, then the two older classes that the connector's per-job clients
// also accept, in the order they are tried.
inline constexpr ServerClass kServerClasses[] = {
    {CLSID_qemOptions, IID_IqemOptions},
    {{0x6D6D7787, 0x15B5, 0x4ABE, {0xB2, 0xEA, 0xA5, 0x88, 0x78, 0x8A, 0xAB, 0xBE}},
     {0x266EB9BC, 0x44F0, 0x4A58, {0x96, 0xEF, 0xE5, 0xA1, 0x5B, 0xEB, 0x15, 0x50}}},
    {{0x09BA122A, 0xD368, 0x4AC6, {0xB5, 0x45, 0x37, 0x5A, 0xC4, 0xAC, 0xEF, 0x81}},
     {0x80C73E85, 0xCCBB, 0x4C5F, {0x8B, 0x0C, 0xC9, 0x05, 0x6E, 0xD3, 0xA3, 0x0E}}},
};
inline constexpr int kServerClassCount = 3;

// Methods, in interface order after the IDispatch slots:
//   GetOption(long id, VARIANT* value, long* result)      result > 0 when the option exists
//   SetOption(long id, VARIANT value, long* result)       0xE100FFFC when not convertible
//   LoadOptions(long* result)                              reloads from the registry
//   SaveOptions(long* result)                              writes the changed user values
//   GetOptionUsage(long id, long* admin, long* user, long* result)
//   LoadDefaultOptions(long* result), SaveDefaultOptions(long* result)
inline constexpr DISPID kGetOption = 1;
inline constexpr DISPID kSetOption = 2;
inline constexpr DISPID kLoadOptions = 3;
inline constexpr DISPID kSaveOptions = 4;
inline constexpr DISPID kGetOptionUsage = 5;
inline constexpr DISPID kLoadDefaultOptions = 6;
inline constexpr DISPID kSaveDefaultOptions = 7;

// Option ids with a meaning of their own.
inline constexpr DWORD kFileModeSwitch = 0x80000000u;  // only in the registry script
inline constexpr DWORD kAdministrator = 0xFFFFFFFFu;   // VT_BOOL: caller may change machine values
inline constexpr DWORD kLanguage = 2;                  // three-letter user-interface language
inline constexpr DWORD kViewerSignatureKind = 6;       // the viewer's remembered kind: 4 detached, 5 in the PDF
inline constexpr DWORD kViewerRememberKind = 7;        // bool: the viewer does not ask for the kind
inline constexpr DWORD kCrlFolder = 0x30;
inline constexpr DWORD kPkdFolder = 0x31;
inline constexpr DWORD kTrustListFolder = 0x32;
inline constexpr DWORD kAttributeCertificateFolder = 0x33;
inline constexpr DWORD kVerificationProtocolFolder = 0x35;
// The PIN query options (the manager's PIN page; the kernel's PIN operations read them).
inline constexpr DWORD kOpenCardForSeveralSteps = 0x20;    // bool: a verified PIN stays usable
inline constexpr DWORD kSecurePinEntryAuto = 0x22;         // bool: use the PIN pad at once
inline constexpr DWORD kSecurePinEntryAutoSelected = 0x23;  // the same for PINs with PIN-pad bit 0
inline constexpr DWORD kPinModeQualified = 0x40;           // 0 every time, 1 by count/time, 2 once
inline constexpr DWORD kPinModeOther = 0x41;
inline constexpr DWORD kPinModeDecryption = 0x42;
inline constexpr DWORD kPinTimeIndex = 0x43;       // 0..7: 1 min .. 10 h, none
inline constexpr DWORD kPinCountIndex = 0x44;      // 0..5: 1 .. 100, unlimited
inline constexpr DWORD kNoSecureNoticeQualified = 0x47;  // bool
inline constexpr DWORD kNoSecureNoticeOther = 0x48;      // bool
inline constexpr DWORD kSecureNoticeDoneQualified = 0x4A;  // -1 once the user chose "not again"
inline constexpr DWORD kSecureNoticeDoneOther = 0x4B;

// Bit 0 of the usage flags: the user's own value takes precedence.
inline constexpr DWORD kUsageUserValue = 0x1;

// The registry places of the option store (below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER).
inline constexpr char kStoreKey[] = "SOFTWARE\\Quillbox\\Options";

}  // namespace qem::options
