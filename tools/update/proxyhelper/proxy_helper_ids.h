// The COM identity of qemProxyHelper: class, interface, type library, ProgIDs and names.
#pragma once

#include "platform/automation/ole_types.h"

#include <string_view>

// {DF13943F-EFE2-4DF7-9421-267B4E7821E5}, coclass qemProxyHelper1.
inline constexpr CLSID CLSID_qemProxyHelper1 = {
    0xdf13943f, 0xefe2, 0x4df7, {0x94, 0x21, 0x26, 0x7b, 0x4e, 0x78, 0x21, 0xe5}};
// {5ACA1C70-C944-43D3-A5BD-5AA517E06F04}, the dual interface IqemProxyHelper1.
inline constexpr IID IID_IqemProxyHelper1 = {
    0x5aca1c70, 0xc944, 0x43d3, {0xa5, 0xbd, 0x5a, 0xa5, 0x17, 0xe0, 0x6f, 0x04}};
// {DF791E0F-DB86-4264-BE06-DB2921F9BA7B}, QEMPROXYHELPERLib 1.0.
inline constexpr GUID LIBID_QEMPROXYHELPERLib = {
    0xdf791e0f, 0xdb86, 0x4264, {0xbe, 0x06, 0xdb, 0x29, 0x21, 0xf9, 0xba, 0x7b}};

inline constexpr std::string_view kQemProxyHelperProgId = "QemProxyHelper.qemProxyHelper1.1";
inline constexpr std::string_view kQemProxyHelperCurrentProgId = "QemProxyHelper.qemProxyHelper1";
// Default value of both ProgIDs and of the CLSID key.
inline constexpr std::string_view kQemProxyHelperClassName = "qemProxyHelper1 Class";
inline constexpr std::string_view kQemProxyHelperLibVersion = "1.0";
inline constexpr std::string_view kQemProxyHelperLibHelp = "qemProxyHelper 1.0 Typbibliothek";

// DISPIDs of IqemProxyHelper1, in slot order (slot 7 onward).
enum : DISPID {
  kDispIsInNet = 1,
  kDispWeekdayRange,
  kDispTimeRange,
  kDispMyIpAddress,
  kDispDateRange,
  kDispDnsResolve,
  kDispDnsDomainLevels,
  kDispLocalHostOrDomainIs,
  kDispIsResolvable,
  kDispIsPlainHostName,
  kDispDnsDomainIs,
  kDispShExpMatch,
};
