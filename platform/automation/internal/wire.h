// The wire format of calls between processes: frame headers and VARIANT values.
//
// A frame is a FrameHeader followed by `count` values. Values are written from VARIANTs on the
// sending thread and read into WireValues on the socket thread, which resolves the interface
// pointers among them at once (new proxies, or our own objects sent back), so a reference
// travelling in a frame is counted before any later frame is looked at. A WireValue becomes a
// VARIANT on the thread that uses it. Fields travel in host order: both ends are processes of
// one build on one machine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/automation/com_ptr.h"
#include "platform/automation/internal/scalar_size.h"
#include "platform/automation/ole_types.h"

namespace platform::automation {

class Stub;

enum class FrameKind : WORD {
  GetClassObject = 1,  // iid: the class; answer: the class object
  QueryInterface = 2,  // iid: the interface asked for
  Invoke = 3,          // iid: the interface called through
  GetIDsOfNames = 4,
  CreateInstance = 5,  // iid: the interface of the new object
  LockServer = 6,      // flags: fLock
  Release = 7,         // count: references the peer gives back; no answer
  Reply = 8,           // result, and the values of the answer
};

// FrameHeader::options
inline constexpr DWORD kWantsResult = 1;  // Invoke: the caller passed pVarResult
inline constexpr DWORD kHasArgError = 2;  // reply: dispid holds the argument error index

struct FrameHeader {
  DWORD size = 0;  // header and payload
  WORD kind = 0;
  WORD flags = 0;  // Invoke: wFlags; LockServer: fLock
  HRESULT result = S_OK;
  LCID lcid = 0;
  ULONGLONG callId = 0;  // of a request that wants an answer, and of its reply
  ULONGLONG objectId = 0;
  GUID iid{};
  LONG dispid = 0;    // Invoke: the member; reply: the argument error index
  DWORD count = 0;    // values in the payload; Release: the references given back
  DWORD named = 0;    // Invoke: how many of the argument values are named (their DISPIDs follow)
  DWORD options = 0;  // kWantsResult, kHasArgError
};
static_assert(sizeof(FrameHeader) == 64);

// A frame larger than this is taken for a protocol error and breaks the connection.
inline constexpr std::size_t kMaxFrame = std::size_t{256} << 20;

// A value as read from the wire. A number lies in the value itself; a text, an array or an
// object keeps what it owns in parts made for it alone, so the common value (a number) is
// cheap to make, move and drop.
// Copies size bytes. The sizes of numbers are copied inline: a copy of a size unknown to the
// compiler is a library call, several of them per value.
inline void CopyBytes(void* to, const void* from, std::size_t size) {
  switch (size) {
    case 0:
      return;
    case 1:
      std::memcpy(to, from, 1);
      return;
    case 2:
      std::memcpy(to, from, 2);
      return;
    case 4:
      std::memcpy(to, from, 4);
      return;
    case 8:
      std::memcpy(to, from, 8);
      return;
    default:
      std::memcpy(to, from, size);
  }
}

struct WireValue {
  struct Parts {
    std::vector<BYTE> bytes;  // the bytes of a BSTR, or the elements of an array of numbers
    std::vector<SAFEARRAYBOUND> bounds;  // dimension 1 first
    // Elements of arrays of BSTR, VARIANT and interfaces; for VT_BYREF | VT_VARIANT the one
    // VARIANT referred to.
    std::vector<WireValue> items;
    ComPtr<IUnknown> proxy;     // an object of the peer (VT_UNKNOWN / VT_DISPATCH)
    std::shared_ptr<Stub> own;  // an object of ours that the peer sent back
  };

  VARTYPE vt = VT_EMPTY;  // VT_BYREF marks a by-reference argument (the value it referred to)
  bool isNull = false;    // a null BSTR or SAFEARRAY
  ULONGLONG scalar = 0;   // numbers, BOOL, ERROR, DATE, CY
  std::unique_ptr<Parts> parts;  // null for numbers and for values read without any

  // The parts, made on first use.
  Parts& Made() {
    if (!parts) parts = std::make_unique<Parts>();
    return *parts;
  }
};

class WireWriter final {
 public:
  WireWriter() = default;
  WireWriter(const WireWriter&) = delete;
  WireWriter& operator=(const WireWriter&) = delete;

  void Put(const void* data, std::size_t size) {
    if (size > m_capacity - m_size) Grow(size);
    CopyBytes(m_data + m_size, data, size);
    m_size += size;
  }
  // A fixed-size field: a plain copy while there is room.
  template <class T>
  void Put(const T& value) {
    if (sizeof value > m_capacity - m_size) Grow(sizeof value);
    std::memcpy(m_data + m_size, &value, sizeof value);
    m_size += sizeof value;
  }

  // The finished frame, Size() bytes: the header (its size set) and the values written.
  const BYTE* Finish(FrameHeader head) {
    head.size = static_cast<DWORD>(m_size);
    std::memcpy(m_data, &head, sizeof head);
    return m_data;
  }
  std::size_t Size() const { return m_size; }

  // Objects this frame hands to the peer; given back when the frame is not sent.
  std::vector<ULONGLONG> exports;

 private:
  // Most frames (a call with a few numbers or short texts, its answer) fit the writer's own
  // room, so writing them allocates nothing; a larger one moves to the heap, doubling.
  static constexpr std::size_t kInline = 512;

  void Grow(std::size_t more) {
    const std::size_t capacity = std::max(m_capacity * 2, m_size + more);
    auto grown = std::make_unique_for_overwrite<BYTE[]>(capacity);
    std::memcpy(grown.get(), m_data, m_size);
    m_heap = std::move(grown);
    m_data = m_heap.get();
    m_capacity = capacity;
  }

  BYTE m_inline[kInline];
  std::unique_ptr<BYTE[]> m_heap;
  BYTE* m_data = m_inline;
  std::size_t m_size = sizeof(FrameHeader);
  std::size_t m_capacity = kInline;
};

class WireReader final {
 public:
  WireReader(const BYTE* data, std::size_t size) : m_data(data), m_left(size) {}

  bool Get(void* out, std::size_t size) {
    if (size > m_left) return false;
    CopyBytes(out, m_data, size);
    m_data += size;
    m_left -= size;
    return true;
  }
  template <class T>
  bool Get(T& out) {
    return Get(&out, sizeof out);
  }
  std::size_t Left() const { return m_left; }

 private:
  const BYTE* m_data;
  std::size_t m_left;
};

// How a connection writes and reads interface pointers (channel.cpp).
class ObjectMarshaller {
 public:
  // Throws ComFailure when the object cannot be handed out.
  virtual void WriteObject(WireWriter& out, IUnknown* object, const IID& iid) = 0;
  virtual bool ReadObject(WireReader& in, WireValue& out) = 0;

 protected:
  ~ObjectMarshaller() = default;
};

// Writes the value; a by-reference value is written as what it refers to, with VT_BYREF kept.
// Throws ComFailure: DISP_E_BADVARTYPE for a type that cannot travel (DECIMAL, records,
// VT_BYREF inside arrays), E_INVALIDARG for a null reference.
void WriteValue(WireWriter& out, const VARIANT& value, ObjectMarshaller& objects);

// Reads one value; false for malformed input.
bool ReadValue(WireReader& in, ObjectMarshaller& objects, WireValue& out);

// The owned VARIANT for a value without VT_BYREF. *out is VT_EMPTY on failure
// (E_OUTOFMEMORY, RPC_E_DISCONNECTED for an object of ours that has gone).
HRESULT MakeVariant(WireValue&& value, VARIANT* out);

// Empties the list (releasing what its values hold) and leaves its room with the calling
// thread, for the values of the next frame it reads (channel.cpp).
void KeepValueRoom(std::vector<WireValue>& values) noexcept;

// Shorthands for the values of requests and answers: a VT_I4, a VT_BSTR.
void WriteLong(WireWriter& out, LONG value);
void WriteText(WireWriter& out, const OLECHAR* text, std::size_t length);
// The number as a VT_I4 value holds it; fallback for any other value.
LONG LongOf(const WireValue& value, LONG fallback);

}  // namespace platform::automation
