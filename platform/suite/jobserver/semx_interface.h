// IqemSEMx: the kernel host's interface, its class id and the DISPIDs of both job interfaces.
//
// Clients create the host's object by CLSID (the host registers no ProgID) and call it through
// IqemSEMx; across processes each slot travels as IDispatch::Invoke with the DISPID below.
// Every method returns S_OK and reports the kernel's result through plResult.
#pragma once

#include "platform/automation/interfaces.h"

// {57F4F7BA-D412-4C27-B7C7-0E67777A6D38}: the kernel host's class "Quillbox ManagerO"
inline constexpr CLSID CLSID_qemSEMx = {
    0x57F4F7BA, 0xD412, 0x4C27, {0xB7, 0xC7, 0x0E, 0x67, 0x77, 0x7A, 0x6D, 0x38}};
// {6C7A6211-A9E3-4EAF-826B-0F3635467A07}
inline constexpr IID IID_IqemSEMx = {
    0x6C7A6211, 0xA9E3, 0x4EAF, {0x82, 0x6B, 0x0F, 0x36, 0x35, 0x46, 0x7A, 0x07}};

class IqemSEMx : public IDispatch {
 public:
  static constexpr const IID& kIid = IID_IqemSEMx;

  virtual HRESULT SetJob(VARIANT vJob, LONG lFlags, LONG* plJob, LONG* plResult) = 0;
  virtual HRESULT SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags,
                          LONG* plResult) = 0;
  virtual HRESULT DoJob(LONG lJob, VARIANT vParams, LONG lFlags, LONG* plResult) = 0;
  virtual HRESULT GetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue,
                          LONG* plResult) = 0;
  virtual HRESULT CloseJob(LONG lJob, LONG lFlags, LONG* plResult) = 0;

 protected:
  ~IqemSEMx() = default;
};

namespace platform::jobs {

// IqemSEMx members in slot order.
inline constexpr DISPID kSemxSetJob = 1;
inline constexpr DISPID kSemxSetData = 2;
inline constexpr DISPID kSemxDoJob = 3;
inline constexpr DISPID kSemxGetData = 4;
inline constexpr DISPID kSemxCloseJob = 5;

// IqemJob members in slot order.
inline constexpr DISPID kJobSetJob = 1;
inline constexpr DISPID kJobSetData = 2;
inline constexpr DISPID kJobDoJob = 3;
inline constexpr DISPID kJobGetData = 4;
inline constexpr DISPID kJobCloseJob = 5;
inline constexpr DISPID kJobClearData = 6;

}  // namespace platform::jobs
