// DispatchObject: a reference-counted IDispatch whose members are declared once, by name and DISPID.
//
// A class adds its methods and properties in its constructor; GetIDsOfNames finds them without
// regard to ASCII case and Invoke calls the handler with the arguments in the caller's order.
// Handlers may throw: DispatchError and std::exception become DISP_E_EXCEPTION with EXCEPINFO
// filled, argument conversion failures become their code with puArgErr; nothing escapes Invoke.
#pragma once

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/os/export.h"

namespace platform {

// Thrown by a handler to fail the call with a code and a description for EXCEPINFO.
class QEM_PLATFORM_API DispatchError : public std::runtime_error {
 public:
  DispatchError(HRESULT code, const std::string& description);
  HRESULT Code() const noexcept { return m_code; }

 private:
  HRESULT m_code;
};

// The positional arguments of one call, first argument at index 0 (rgvarg reversed). For a
// property put the value is the last argument. Typed getters convert with VariantChangeType
// and throw what Invoke turns into its result: the conversion's code (DISP_E_TYPEMISMATCH,
// DISP_E_OVERFLOW) with puArgErr, DISP_E_BADPARAMCOUNT for an index past the end,
// DISP_E_PARAMNOTOPTIONAL for a missing argument.
class QEM_PLATFORM_API DispArgs final {
 public:
  DispArgs(VARIANTARG* rgvarg, UINT count) noexcept : m_args(rgvarg), m_count(count) {}

  UINT Count() const noexcept { return m_count; }
  // True past the end and for an argument the caller left out (VT_ERROR DISP_E_PARAMNOTFOUND).
  bool IsMissing(UINT index) const noexcept;

  // The argument as passed, by-reference ones included (write through them for out values).
  VARIANT& Raw(UINT index) const;

  LONG Long(UINT index) const;
  LONGLONG LongLong(UINT index) const;
  double Double(UINT index) const;
  bool Bool(UINT index) const;
  DATE Date(UINT index) const;
  std::u16string String(UINT index) const;
  // A VT_ARRAY | VT_UI1 argument (or a string's bytes) as bytes.
  std::vector<BYTE> Bytes(UINT index) const;
  // Null for VT_EMPTY, VT_NULL and a null object.
  ComPtr<IDispatch> Dispatch(UINT index) const;
  // The argument converted to vt into *out (which must be empty).
  void ConvertTo(UINT index, VARTYPE vt, VARIANT* out) const;

 private:
  VARIANTARG* m_args;
  UINT m_count;
};

class QEM_PLATFORM_API DispatchObject : public IDispatch {
 public:
  // Writes the call's result to *result, which is VT_EMPTY on entry.
  using Handler = std::function<HRESULT(DispArgs& args, VARIANT* result)>;
  static constexpr UINT kAnyCount = std::numeric_limits<UINT>::max();

  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                        DISPID* rgDispId) override;
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

 protected:
  // source names the object in EXCEPINFO (a ProgID, say).
  explicit DispatchObject(std::string_view source);
  virtual ~DispatchObject();

  // Declare members before the object is handed out; the table is not locked afterwards.
  // Names are ASCII. A name or DISPID declared twice for different members throws
  // std::invalid_argument. Calls with fewer than minArgs or more than maxArgs arguments
  // answer DISP_E_BADPARAMCOUNT.
  void AddMethod(std::string_view name, DISPID id, Handler method, UINT minArgs = 0,
                 UINT maxArgs = kAnyCount);
  // get answers DISPATCH_PROPERTYGET, put DISPATCH_PROPERTYPUT(REF) (null: read-only).
  // indexArgs is the number of index arguments both take; put gets the value after them.
  void AddProperty(std::string_view name, DISPID id, Handler get, Handler put = nullptr,
                   UINT indexArgs = 0);

 private:
  struct Member {
    std::u16string name;
    Handler method;
    UINT minArgs = 0;
    UINT maxArgs = kAnyCount;
    Handler get;
    Handler put;
    UINT indexArgs = 0;
  };

  Member& Declare(std::string_view name, DISPID id);
  HRESULT Call(const Handler& handler, DISPPARAMS& params, UINT positional, VARIANT* result,
               EXCEPINFO* pExcepInfo, UINT* puArgErr);

  std::atomic<ULONG> m_refs{1};
  std::u16string m_source;
  std::map<DISPID, Member> m_members;
  std::unordered_map<std::u16string, DISPID> m_byName;  // ASCII-lower-cased names
};

// The one place objects are created: the new object's first reference goes to the ComPtr.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

}  // namespace platform
