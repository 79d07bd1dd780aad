// qemProxyHelper1: the proxy auto-configuration helper object that scripts create by ProgID.
//
// Twelve methods in the slot order of IqemProxyHelper1, each answering through its last
// parameter: S_OK when a result was written; S_FALSE, with nothing written, when the result
// pointer is null, when a required text is null (isInNet: any of the three; weekdayRange: wd1 or
// wd2), when dnsResolve's argument does not convert to a text or does not resolve, or when
// myIpAddress finds no address. A null text otherwise counts as "". Flags are 0 or 1. Bad input
// never fails a call: an unknown day is Sunday, an argument that does not convert ends the
// values of dateRange and timeRange, an unresolvable host gives 0. Day and month names and
// "GMT" compare without regard to case. The semantics are platform::pac's.
//
// IDispatch: the members by DISPID 1 to 12 (proxy_helper_ids.h) and by name (any ASCII case);
// arguments that a caller leaves out count as null texts or empty variants. There is no type
// library: GetTypeInfoCount answers 0, GetTypeInfo E_NOTIMPL.
#pragma once

#include "tools/update/proxyhelper/proxy_helper_ids.h"

#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"

#include <atomic>
#include <ctime>
#include <functional>

class IqemProxyHelper1 : public IDispatch {
 public:
  static constexpr const IID& kIid = IID_IqemProxyHelper1;

  virtual HRESULT isInNet(BSTR host, BSTR addr, BSTR mask, LONG* result) = 0;
  virtual HRESULT weekdayRange(BSTR wd1, BSTR wd2, BSTR gmt, LONG* result) = 0;
  virtual HRESULT timeRange(VARIANT hour1, VARIANT min1, VARIANT sec1, VARIANT hour2, VARIANT min2,
                            VARIANT sec2, VARIANT gmt, LONG* result) = 0;
  virtual HRESULT myIpAddress(BSTR* result) = 0;
  virtual HRESULT dateRange(VARIANT day1, VARIANT month1, VARIANT year1, VARIANT day2,
                            VARIANT month2, VARIANT year2, VARIANT gmt, LONG* result) = 0;
  virtual HRESULT dnsResolve(VARIANT host, BSTR* result) = 0;
  virtual HRESULT dnsDomainLevels(BSTR host, LONG* result) = 0;
  virtual HRESULT localHostOrDomainIs(BSTR host, BSTR domain, LONG* result) = 0;
  virtual HRESULT isResolvable(BSTR host, LONG* result) = 0;
  virtual HRESULT isPlainHostName(BSTR host, LONG* result) = 0;
  virtual HRESULT dnsDomainIs(BSTR host, BSTR domain, LONG* result) = 0;
  virtual HRESULT shExpMatch(BSTR url, BSTR shexp, LONG* result) = 0;

 protected:
  ~IqemProxyHelper1() = default;
};

// The clock the range methods judge: std::time in the library, a fixed moment in tests.
using CqemProxyHelperClock = std::function<std::time_t()>;

// A new object; every live object counts for DllCanUnloadNow.
platform::ComPtr<IqemProxyHelper1> CqemCreateProxyHelper(CqemProxyHelperClock clock = {});

// Live objects plus server locks (IClassFactory::LockServer) of this library.
std::atomic<long>& CqemProxyHelperLiveCount();
