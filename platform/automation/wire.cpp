// VARIANT values on the wire: written from VARIANTs, read into WireValues, made into VARIANTs.
#include "platform/automation/internal/wire.h"

#include "platform/automation/bstr.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/stub.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"

namespace platform::automation {
namespace {

// VARIANTs inside arrays of VARIANTs inside ...: deep enough for any caller, bounded for input.
constexpr int kMaxDepth = 8;
constexpr UINT kMaxDims = 32;

bool IsInterface(VARTYPE base) { return base == VT_UNKNOWN || base == VT_DISPATCH; }

// Element types an array may travel with.
bool IsArrayElement(VARTYPE base) {
  return ScalarSize(base) != 0 || base == VT_BSTR || base == VT_VARIANT || IsInterface(base);
}

void WriteBstr(WireWriter& out, BSTR text) {
  const BYTE present = text ? 1 : 0;
  out.Put(present);
  if (!text) return;
  const DWORD length = SysStringByteLen(text);
  out.Put(length);
  out.Put(text, length);
}

bool ReadBstr(WireReader& in, WireValue& out) {
  BYTE present = 0;
  if (!in.Get(present) || present > 1) return false;
  out.isNull = present == 0;
  if (out.isNull) return true;
  DWORD length = 0;
  if (!in.Get(length) || length > in.Left()) return false;
  std::vector<BYTE>& bytes = out.Made().bytes;
  bytes.resize(length);
  return in.Get(bytes.data(), length);
}

void WriteData(WireWriter& out, VARTYPE base, const void* data, ObjectMarshaller& objects,
               int depth);
void WriteValueAt(WireWriter& out, const VARIANT& value, ObjectMarshaller& objects, int depth);

void WriteArray(WireWriter& out, VARTYPE element, SAFEARRAY* array, ObjectMarshaller& objects,
                int depth) {
  const BYTE present = array ? 1 : 0;
  out.Put(present);
  if (!array) return;
  if (!IsArrayElement(element)) throw ComFailure{DISP_E_BADVARTYPE};
  const UINT dims = SafeArrayGetDim(array);
  const std::size_t size = ScalarSize(element)     ? ScalarSize(element)
                           : element == VT_VARIANT ? sizeof(VARIANT)
                                                   : sizeof(void*);
  if (dims == 0 || dims > kMaxDims || SafeArrayGetElemsize(array) != size)
    throw ComFailure{DISP_E_BADVARTYPE};
  const WORD dimCount = static_cast<WORD>(dims);
  out.Put(dimCount);
  std::size_t total = 1;
  for (UINT d = 1; d <= dims; ++d) {
    LONG lower = 0, upper = 0;
    ThrowIfFailed(SafeArrayGetLBound(array, d, &lower));
    ThrowIfFailed(SafeArrayGetUBound(array, d, &upper));
    const DWORD count = static_cast<DWORD>(static_cast<LONGLONG>(upper) - lower + 1);
    out.Put(count);
    out.Put(lower);
    total *= count;
  }
  void* raw = nullptr;
  ThrowIfFailed(SafeArrayAccessData(array, &raw));
  struct Unaccess {
    SAFEARRAY* array;
    ~Unaccess() { (void)SafeArrayUnaccessData(array); }
  } unaccess{array};
  const BYTE* data = static_cast<const BYTE*>(raw);
  if (ScalarSize(element)) {
    out.Put(data, total * size);
    return;
  }
  for (std::size_t i = 0; i < total; ++i) {
    if (element == VT_VARIANT) {
      const auto& item = reinterpret_cast<const VARIANT*>(data)[i];
      if (item.vt & VT_BYREF) throw ComFailure{DISP_E_BADVARTYPE};
      WriteValueAt(out, item, objects, depth + 1);
    } else {
      WriteData(out, element, data + i * size, objects, depth + 1);
    }
  }
}

void WriteData(WireWriter& out, VARTYPE base, const void* data, ObjectMarshaller& objects,
               int depth) {
  if (depth > kMaxDepth) throw ComFailure{DISP_E_BADVARTYPE};
  if (base & VT_ARRAY) {
    WriteArray(out, base & VT_TYPEMASK, *static_cast<SAFEARRAY* const*>(data), objects, depth);
    return;
  }
  if (const std::size_t size = ScalarSize(base)) {
    out.Put(data, size);
    return;
  }
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
      return;
    case VT_BSTR:
      WriteBstr(out, *static_cast<const BSTR*>(data));
      return;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      objects.WriteObject(out, *static_cast<IUnknown* const*>(data),
                          base == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
      return;
    default:
      throw ComFailure{DISP_E_BADVARTYPE};
  }
}

bool ReadData(WireReader& in, VARTYPE base, ObjectMarshaller& objects, WireValue& out, int depth);
bool ReadValueAt(WireReader& in, ObjectMarshaller& objects, WireValue& out, int depth);

bool ReadArray(WireReader& in, VARTYPE element, ObjectMarshaller& objects, WireValue& out,
               int depth) {
  BYTE present = 0;
  if (!in.Get(present) || present > 1) return false;
  out.isNull = present == 0;
  if (out.isNull) return true;
  if (!IsArrayElement(element)) return false;
  WORD dims = 0;
  if (!in.Get(dims) || dims == 0 || dims > kMaxDims) return false;
  std::size_t total = 1;
  WireValue::Parts& parts = out.Made();
  parts.bounds.resize(dims);
  for (auto& bound : parts.bounds) {
    if (!in.Get(bound.cElements) || !in.Get(bound.lLbound)) return false;
    // Every element takes at least one byte, so the count is bounded by what is left.
    if (bound.cElements != 0 && total > in.Left() / bound.cElements) return false;
    total *= bound.cElements;
  }
  if (const std::size_t size = ScalarSize(element)) {
    if (total > in.Left() / size) return false;
    parts.bytes.resize(total * size);
    return in.Get(parts.bytes.data(), parts.bytes.size());
  }
  if (total > in.Left()) return false;
  parts.items.resize(total);
  for (auto& item : parts.items) {
    if (element == VT_VARIANT) {
      if (!ReadValueAt(in, objects, item, depth + 1) || (item.vt & VT_BYREF)) return false;
    } else {
      item.vt = element;
      if (!ReadData(in, element, objects, item, depth + 1)) return false;
    }
  }
  return true;
}

bool ReadData(WireReader& in, VARTYPE base, ObjectMarshaller& objects, WireValue& out, int depth) {
  if (depth > kMaxDepth) return false;
  if (base & VT_ARRAY) {
    if (base & ~(VT_ARRAY | VT_TYPEMASK)) return false;
    return ReadArray(in, base & VT_TYPEMASK, objects, out, depth);
  }
  if (const std::size_t size = ScalarSize(base)) return in.Get(&out.scalar, size);
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR:
      return ReadBstr(in, out);
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return objects.ReadObject(in, out);
    default:
      return false;
  }
}

bool ReadValueAt(WireReader& in, ObjectMarshaller& objects, WireValue& out, int depth) {
  if (depth > kMaxDepth || !in.Get(out.vt)) return false;
  if (!(out.vt & VT_BYREF)) return ReadData(in, out.vt, objects, out, depth);
  const VARTYPE base = out.vt & ~VT_BYREF;
  if (base != VT_VARIANT)
    return base != VT_EMPTY && base != VT_NULL && ReadData(in, base, objects, out, depth);
  std::vector<WireValue>& items = out.Made().items;
  items.resize(1);
  return ReadValueAt(in, objects, items[0], depth + 1) && !(items[0].vt & VT_BYREF);
}

HRESULT ObjectVariant(WireValue& value, VARTYPE base, void* slot) {
  const IID& iid = base == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
  void* pointer = nullptr;
  if (!value.parts) {
    // a null object
  } else if (value.parts->proxy) {
    const HRESULT hr = value.parts->proxy->QueryInterface(iid, &pointer);
    if (FAILED(hr)) return hr;
  } else if (value.parts->own) {
    ComPtr<IUnknown> found;
    const HRESULT hr = value.parts->own->Interface(iid, found);
    if (FAILED(hr)) return hr;
    pointer = found.Detach();
  }
  *static_cast<void**>(slot) = pointer;
  return S_OK;
}

// Fills the data of an element or a VARIANT's value; nothing is left allocated on failure.
HRESULT MakeData(WireValue& value, VARTYPE base, void* slot);

HRESULT MakeArray(WireValue& value, VARTYPE element, SAFEARRAY** slot) {
  *slot = nullptr;
  if (value.isNull) return S_OK;
  WireValue::Parts& parts = value.Made();
  std::vector<SAFEARRAYBOUND> bounds = parts.bounds;
  SAFEARRAY* array = SafeArrayCreate(element, static_cast<UINT>(bounds.size()), bounds.data());
  if (!array) return E_OUTOFMEMORY;
  void* raw = nullptr;
  if (FAILED(SafeArrayAccessData(array, &raw))) {
    (void)SafeArrayDestroy(array);
    return E_UNEXPECTED;
  }
  HRESULT hr = S_OK;
  BYTE* data = static_cast<BYTE*>(raw);
  if (ScalarSize(element)) {
    if (!parts.bytes.empty()) std::memcpy(data, parts.bytes.data(), parts.bytes.size());
  } else {
    const std::size_t size = element == VT_VARIANT ? sizeof(VARIANT) : sizeof(void*);
    for (std::size_t i = 0; i < parts.items.size() && SUCCEEDED(hr); ++i) {
      if (element == VT_VARIANT)
        hr = MakeVariant(std::move(parts.items[i]), reinterpret_cast<VARIANT*>(data + i * size));
      else
        hr = MakeData(parts.items[i], element, data + i * size);
    }
  }
  (void)SafeArrayUnaccessData(array);
  if (FAILED(hr)) {
    (void)SafeArrayDestroy(array);  // frees the elements made so far; the rest are zero
    return hr;
  }
  *slot = array;
  return S_OK;
}

HRESULT MakeData(WireValue& value, VARTYPE base, void* slot) {
  if (base & VT_ARRAY) return MakeArray(value, base & VT_TYPEMASK, static_cast<SAFEARRAY**>(slot));
  if (const std::size_t size = ScalarSize(base)) {
    CopyBytes(slot, &value.scalar, size);
    return S_OK;
  }
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
      return S_OK;
    case VT_BSTR: {
      BSTR text = nullptr;
      if (!value.isNull) {
        const std::vector<BYTE>& bytes = value.Made().bytes;
        text = SysAllocStringByteLen(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<UINT>(bytes.size()));
        if (!text) return E_OUTOFMEMORY;
      }
      *static_cast<BSTR*>(slot) = text;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return ObjectVariant(value, base, slot);
    default:
      return DISP_E_BADVARTYPE;
  }
}

void WriteValueAt(WireWriter& out, const VARIANT& value, ObjectMarshaller& objects, int depth) {
  if (depth > kMaxDepth) throw ComFailure{DISP_E_BADVARTYPE};
  const VARTYPE vt = value.vt;
  if (const std::size_t size = ScalarSize(vt)) {  // the common value: a number as it stands
    out.Put(vt);
    out.Put(&value.llVal, size);
    return;
  }
  if (vt & ~(VT_BYREF | VT_ARRAY | VT_TYPEMASK)) throw ComFailure{DISP_E_BADVARTYPE};
  out.Put(vt);
  if (!(vt & VT_BYREF)) {
    if ((vt & VT_TYPEMASK) == VT_VARIANT && !(vt & VT_ARRAY)) throw ComFailure{DISP_E_BADVARTYPE};
    WriteData(out, vt, &value.llVal, objects, depth);
    return;
  }
  if (!value.byref) throw ComFailure{E_INVALIDARG};
  const VARTYPE base = vt & ~VT_BYREF;
  if (base == VT_EMPTY || base == VT_NULL) throw ComFailure{DISP_E_BADVARTYPE};
  if (base != VT_VARIANT) {
    WriteData(out, base, value.byref, objects, depth);
    return;
  }
  const VARIANT& inner = *value.pvarVal;
  if (inner.vt & VT_BYREF) throw ComFailure{DISP_E_BADVARTYPE};
  WriteValueAt(out, inner, objects, depth + 1);
}

}  // namespace

void WriteValue(WireWriter& out, const VARIANT& value, ObjectMarshaller& objects) {
  WriteValueAt(out, value, objects, 0);
}

void WriteLong(WireWriter& out, LONG value) {
  out.Put(static_cast<VARTYPE>(VT_I4));
  out.Put(value);
}

void WriteText(WireWriter& out, const OLECHAR* text, std::size_t length) {
  out.Put(static_cast<VARTYPE>(VT_BSTR));
  const BYTE present = 1;
  out.Put(present);
  const DWORD bytes = static_cast<DWORD>(length * sizeof(OLECHAR));
  out.Put(bytes);
  out.Put(text, bytes);
}

LONG LongOf(const WireValue& value, LONG fallback) {
  return value.vt == VT_I4 ? static_cast<LONG>(static_cast<DWORD>(value.scalar)) : fallback;
}

bool ReadValue(WireReader& in, ObjectMarshaller& objects, WireValue& out) {
  return ReadValueAt(in, objects, out, 0);
}

HRESULT MakeVariant(WireValue&& value, VARIANT* out) {
  VARIANT made;
  if (const std::size_t size = ScalarSize(value.vt)) {
    // The common value, a number: made as below, where nothing can fail for it.
    made.llVal = 0;
    made.brecVal.pRecInfo = nullptr;
    CopyBytes(&made.llVal, &value.scalar, size);
    made.vt = value.vt;
    *out = made;
    return S_OK;
  }
  VariantInit(out);
  if (value.vt & VT_BYREF) return DISP_E_BADVARTYPE;
  VariantInit(&made);
  made.llVal = 0;
  made.brecVal.pRecInfo = nullptr;
  const HRESULT hr = Guard([&] { return MakeData(value, value.vt, &made.llVal); });
  if (FAILED(hr)) return hr;
  made.vt = value.vt;
  *out = made;
  return S_OK;
}

}  // namespace platform::automation
