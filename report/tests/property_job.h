// PropertyJob: a job object whose numbered properties a test sets; SetData stores like the job
// server's object, so the XML the module hands back can be read.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/automation/com_ptr.h"
#include "platform/automation/dispatch_object.h"
#include "platform/suite/jobserver/job_interface.h"

namespace qem::testing {

class PropertyJob final : public platform::DispatchObject, public IqemJob {
 public:
  PropertyJob() : DispatchObject("Test.ReportPropertyJob") {}
  static platform::ComPtr<PropertyJob> Make();

  void SetText(DWORD id, const std::string& text);
  void SetNumber(DWORD id, LONG value);
  // The property list: 0x88008401 and 0x88008402 over the (id, value) pairs.
  void SetList(const std::vector<std::pair<DWORD, VARIANT>>& entries);
  // A property's text ("" when absent or no text).
  std::string Text(DWORD id) const;
  // Called with the id before every GetData answer.
  std::function<void(DWORD)> m_onGet;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return DispatchObject::AddRef(); }
  ULONG Release() override { return DispatchObject::Release(); }
  HRESULT GetTypeInfoCount(UINT* p) override { return DispatchObject::GetTypeInfoCount(p); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** p) override { return DispatchObject::GetTypeInfo(i, l, p); }
  HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return DispatchObject::GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* u) override {
    return DispatchObject::Invoke(d, r, l, f, p, v, e, u);
  }
  HRESULT SetJob(VARIANT, LONG, LONG* plResult) override;
  HRESULT SetData(VARIANT vDataId, VARIANT vValue, LONG, LONG* plResult) override;
  HRESULT DoJob(VARIANT, LONG, LONG* plResult) override;
  HRESULT GetData(VARIANT vDataId, LONG, VARIANT* pvValue, LONG* plResult) override;
  HRESULT CloseJob(LONG, LONG* plResult) override;
  HRESULT ClearData(VARIANT, LONG, LONG* plResult) override;

 private:
  ~PropertyJob() override;
  void Put(DWORD id, VARIANT& value);  // takes the value over
  std::map<DWORD, VARIANT> m_properties;
};

// A VT_BSTR / VT_I4 VARIANT the caller clears.
VARIANT TextVariant(const std::string& text);
VARIANT NumberVariant(LONG value);

}  // namespace qem::testing
