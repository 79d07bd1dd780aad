// The typed proxy of IqemTraySvr: each slot is one Invoke with the member's dispatch id. Both
// the kernel (the caller) and the tray program (the object) register it before the first call.
#pragma once

#include <new>

#include "kernel/base/tray_interface.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/proxy_interfaces.h"

namespace qem::tray {

// The dispatch ids of IqemTraySvr.
enum TrayDispId : DISPID {
  // These numbers are what the caller and the tray program agree on, so they must not be
  // renumbered on one side. They do not follow the order of the interface: setActiveWindow is its
  // first method but has id 17.
  kDispStartTrayApplication = 1,
  kDispAddChipTray = 2,
  kDispCardAbsent = 3,
  kDispCardIdentified = 4,
  kDispCardActive = 5,
  kDispCardIdentify = 6,
  kDispCardUnknown = 7,
  kDispSetSEMWindow = 8,
  kDispMMVAlert = 9,
  kDispStartSEMRotation = 10,
  kDispStopSEMRotation = 11,
  kDispSetDsgnColors = 12,
  kDispAddSEMMenuItem = 13,
  kDispAddChipMenuItem = 14,
  kDispHideChipIcon = 15,
  kDispCardPresent = 16,
  kDispSetActiveWindow = 17,
  kDispShowInfoDialog = 18,
  kDispHideInfoDialog = 19,
  kDispStopTrayApplication = 20,
};

namespace proxy_detail {

// The tray's numbers, short for the table of calls below.
inline VARIANT L(LONG value) noexcept { return platform::NumberVariant(value); }
// Borrows the text: nothing is copied, and the caller still owns the BSTR and frees it after the
// call. The VARIANT must therefore not be cleared. A null text travels as VT_BSTR with a null
// pointer.
inline VARIANT S(BSTR text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

// Lets a caller use IqemTraySvr as if the object were local. Each override packs its arguments in
// declaration order and hands them to M: qemCardActive(r, 3) becomes M(5, {S(r), L(3)}). A new
// interface method needs an id above and an override here, or the class stays abstract and
// MakeTrayProxy no longer compiles.
class TrayProxy final : public platform::TypedProxy<IqemTraySvr> {
 public:
  using TypedProxy::TypedProxy;
  HRESULT setActiveWindow(LONG w) override { return M(kDispSetActiveWindow, {L(w)}); }
  HRESULT qemHideChipIcon(BSTR r) override { return M(kDispHideChipIcon, {S(r)}); }
  HRESULT qemAddChipMenuItem(BSTR r, LONG t, LONG c) override {
    return M(kDispAddChipMenuItem, {S(r), L(t), L(c)});
  }
  HRESULT qemAddSEMMenuItem(LONG t, LONG c) override { return M(kDispAddSEMMenuItem, {L(t), L(c)}); }
  HRESULT qemSetDsgnColors(LONG a, LONG b) override { return M(kDispSetDsgnColors, {L(a), L(b)}); }
  HRESULT qemStopSEMRotation() override { return M(kDispStopSEMRotation, {}); }
  HRESULT qemStartSEMRotation() override { return M(kDispStartSEMRotation, {}); }
  HRESULT qemMMVAlert(BSTR tip, BSTR text, BSTR headline) override {
    return M(kDispMMVAlert, {S(tip), S(text), S(headline)});
  }
  HRESULT qemSetSEMWindow(LONG w) override { return M(kDispSetSEMWindow, {L(w)}); }
  HRESULT qemCardUnknown(BSTR r, LONG v) override { return M(kDispCardUnknown, {S(r), L(v)}); }
  HRESULT qemCardIdentify(BSTR r, LONG v) override { return M(kDispCardIdentify, {S(r), L(v)}); }
  HRESULT qemCardActive(BSTR r, LONG v) override { return M(kDispCardActive, {S(r), L(v)}); }
  HRESULT qemCardPresent(BSTR r, LONG v) override { return M(kDispCardPresent, {S(r), L(v)}); }
  HRESULT qemCardIdentified(BSTR r, BSTR n, LONG v) override {
    return M(kDispCardIdentified, {S(r), S(n), L(v)});
  }
  HRESULT qemCardAbsent(BSTR r, LONG v) override { return M(kDispCardAbsent, {S(r), L(v)}); }
  HRESULT qemAddChipTray(BSTR r, LONG v) override { return M(kDispAddChipTray, {S(r), L(v)}); }
  HRESULT qemStartTrayApplication(LONG m) override { return M(kDispStartTrayApplication, {L(m)}); }
  HRESULT qemStopTrayApplication() override { return M(kDispStopTrayApplication, {}); }
  HRESULT qemShowInfoDialog(LONG t) override { return M(kDispShowInfoDialog, {L(t)}); }
  HRESULT qemHideInfoDialog() override { return M(kDispHideInfoDialog, {}); }

 private:
  // The final null stands for a result nobody asks for, as the slots give back only the HRESULT.
  // The list's values last until CallMember returns.
  HRESULT M(DISPID id, std::initializer_list<VARIANT> args) {
    return CallMember(id, DISPATCH_METHOD, args, nullptr);
  }
};

// The factory handed to RegisterProxyInterface. The result goes out as a void pointer, so it is
// first cast to IqemTraySvr, the type it stands for; the address of the proxy class itself need
// not be the same.
inline HRESULT MakeTrayProxy(IDispatch* remote, void** ppvTyped) {
  auto* proxy = new (std::nothrow) TrayProxy(remote);  // TypedProxy deletes itself
  // Memory failure is answered as an HRESULT instead of an exception, and *ppvTyped is left
  // unwritten.
  if (!proxy) return E_OUTOFMEMORY;
  *ppvTyped = static_cast<IqemTraySvr*>(proxy);
  return S_OK;
}

}  // namespace proxy_detail

// Registers IqemTraySvr with its typed proxy (once per process).
inline HRESULT RegisterTrayInterface() noexcept {
  // A static local is initialised once, even when several threads arrive together. The first
  // answer is kept for the life of the process, so a failed registration is not tried again.
  static const HRESULT registered =
      platform::RegisterProxyInterface(IID_IqemTraySvr, &proxy_detail::MakeTrayProxy);
  return registered;
}

}  // namespace qem::tray
