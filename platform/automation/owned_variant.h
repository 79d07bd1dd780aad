// OwnedVariant: a VARIANT that is cleared when it goes out of scope.
#pragma once

#include "platform/automation/variant.h"

namespace platform {

class OwnedVariant final {
 public:
  OwnedVariant() noexcept { VariantInit(&m_value); }
  // A VT_I4 number, the form in which job ids and data ids travel.
  explicit OwnedVariant(LONG number) noexcept : OwnedVariant() {
    m_value.vt = VT_I4;
    m_value.lVal = number;
  }
  // Takes value over; whoever handed it in no longer clears it.
  static OwnedVariant Adopt(const VARIANT& value) noexcept {
    OwnedVariant owned;
    owned.m_value = value;
    return owned;
  }
  OwnedVariant(OwnedVariant&& other) noexcept : m_value(other.Release()) {}
  OwnedVariant& operator=(OwnedVariant&&) = delete;
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  ~OwnedVariant() { (void)VariantClear(&m_value); }

  VARIANT* Ptr() noexcept { return &m_value; }
  VARIANT& Get() noexcept { return m_value; }
  const VARIANT& Get() const noexcept { return m_value; }
  VARIANT* operator->() noexcept { return &m_value; }

  // Empties the value; one that VariantClear refuses (an unknown type) is dropped all the same,
  // so the holder is empty afterwards either way.
  void Clear() noexcept {
    if (VariantClear(&m_value) != S_OK) VariantInit(&m_value);
  }

  // Hands the value over; this variant is left empty.
  VARIANT Release() noexcept {
    VARIANT out = m_value;
    VariantInit(&m_value);
    return out;
  }

 private:
  VARIANT m_value;
};

// A VT_I4 number as a plain VARIANT (it holds nothing to clear), for the calls that take one by
// value: job ids, data ids and numbers travel so.
inline VARIANT NumberVariant(DWORD number) noexcept {
  return OwnedVariant(static_cast<LONG>(number)).Release();
}

}  // namespace platform
