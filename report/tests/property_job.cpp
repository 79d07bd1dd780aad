// The test job object.
#include "report/tests/property_job.h"

#include "platform/automation/bstr.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"

namespace qem::testing {

namespace {
// The job's own result goes out through plResult, while the HRESULT just tells whether the call
// itself worked. A missing property is therefore S_OK together with kAbsent.
constexpr LONG kOk = 0x21000001;
constexpr LONG kAbsent = static_cast<LONG>(0xE100FFFCu);
}  // namespace

// The length is passed along, so the BSTR does not end at an embedded null character.
VARIANT TextVariant(const std::string& text) {
  const std::u16string wide = platform::Utf8ToUtf16(text);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

VARIANT NumberVariant(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// The destructor is private, so a job lives on the heap and ends through Release, not by leaving a
// scope.
platform::ComPtr<PropertyJob> PropertyJob::Make() { return platform::ComPtr<PropertyJob>::Adopt(new PropertyJob()); }

// The map holds plain VARIANT structs and would not free the strings and arrays they own.
PropertyJob::~PropertyJob() {
  for (auto& entry : m_properties) VariantClear(&entry.second);
}

// Stores the struct itself without a deep copy, so the caller must not clear the value afterwards.
// An older value under the id is cleared first, or its memory would be lost.
void PropertyJob::Put(DWORD id, VARIANT& value) {
  auto it = m_properties.find(id);
  if (it != m_properties.end()) {
    VariantClear(&it->second);
    it->second = value;
  } else {
    m_properties.emplace(id, value);
  }
}

void PropertyJob::SetText(DWORD id, const std::string& text) {
  VARIANT v = TextVariant(text);
  Put(id, v);
}

void PropertyJob::SetNumber(DWORD id, LONG value) {
  VARIANT v = NumberVariant(value);
  Put(id, v);
}

// Builds two parallel arrays in which index i of one is the id and index i of the other its value.
// Ids above 0x7FFFFFFF turn negative as LONG but keep their bits.
void PropertyJob::SetList(const std::vector<std::pair<DWORD, VARIANT>>& entries) {
  const LONG count = static_cast<LONG>(entries.size());
  SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(count));
  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
  for (LONG i = 0; i < count; ++i) {
    LONG id = static_cast<LONG>(entries[static_cast<size_t>(i)].first);
    VARIANT value = entries[static_cast<size_t>(i)].second;
    SafeArrayPutElement(ids, &i, &id);
    SafeArrayPutElement(values, &i, &value);
  }
  VARIANT idArray, valueArray;
  VariantInit(&idArray);
  VariantInit(&valueArray);
  idArray.vt = VT_ARRAY | VT_I4;
  idArray.parray = ids;
  valueArray.vt = VT_ARRAY | VT_VARIANT;
  valueArray.parray = values;
  // From here the map owns both arrays.
  Put(0x88008401u, idArray);
  Put(0x88008402u, valueArray);
}

// A property of another type gives "", the same as an absent one.
std::string PropertyJob::Text(DWORD id) const {
  const auto it = m_properties.find(id);
  if (it == m_properties.end() || it->second.vt != VT_BSTR || !it->second.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(it->second.bstrVal, SysStringLen(it->second.bstrVal)));
}

// The class has two bases with separate interface pointers, so the job interface needs its own
// cast. Other ids are left to DispatchObject.
HRESULT PropertyJob::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject && riid == IID_IqemJob) {
    *ppvObject = static_cast<IqemJob*>(this);
    AddRef();
    return S_OK;
  }
  return DispatchObject::QueryInterface(riid, ppvObject);
}

HRESULT PropertyJob::SetJob(VARIANT, LONG, LONG* plResult) {
  *plResult = kOk;
  return S_OK;
}

// The value is copied first because the caller keeps its own. An id that is not VT_I4 changes
// nothing.
HRESULT PropertyJob::SetData(VARIANT vDataId, VARIANT vValue, LONG, LONG* plResult) {
  VARIANT copy;
  VariantInit(&copy);
  if (vDataId.vt != VT_I4 || VariantCopy(&copy, &vValue) != S_OK) return E_INVALIDARG;
  Put(static_cast<DWORD>(vDataId.lVal), copy);
  *plResult = kOk;
  return S_OK;
}

HRESULT PropertyJob::DoJob(VARIANT, LONG, LONG* plResult) {
  *plResult = kOk;
  return S_OK;
}

// The VARIANT passed in must be initialised, since it is cleared first. m_onGet runs before the
// lookup, so a test can set the property at the moment it is asked for.
HRESULT PropertyJob::GetData(VARIANT vDataId, LONG, VARIANT* pvValue, LONG* plResult) {
  VariantClear(pvValue);
  if (m_onGet) m_onGet(static_cast<DWORD>(vDataId.lVal));
  const auto it = m_properties.find(static_cast<DWORD>(vDataId.lVal));
  if (it == m_properties.end()) {
    *plResult = kAbsent;
    return S_OK;
  }
  *plResult = kOk;
  return VariantCopy(pvValue, &it->second);
}

HRESULT PropertyJob::CloseJob(LONG, LONG* plResult) {
  *plResult = kOk;
  return S_OK;
}

HRESULT PropertyJob::ClearData(VARIANT, LONG, LONG* plResult) {
  // Clearing the map alone would not release what the values own.
  for (auto& entry : m_properties) VariantClear(&entry.second);
  m_properties.clear();
  *plResult = kOk;
  return S_OK;
}

}  // namespace qem::testing
