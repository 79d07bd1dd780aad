// A VARIANT that is cleared when it goes out of scope.
#pragma once

#include "platform/automation/variant.h"

namespace platform::automation {

class OwnedVariant final {
 public:
  OwnedVariant() noexcept { VariantInit(&m_value); }
  ~OwnedVariant() { (void)VariantClear(&m_value); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;

  VARIANT* Ptr() noexcept { return &m_value; }
  VARIANT& Get() noexcept { return m_value; }
  VARIANT* operator->() noexcept { return &m_value; }

  // Hands the value over; this variant is left empty.
  VARIANT Release() noexcept {
    VARIANT out = m_value;
    VariantInit(&m_value);
    return out;
  }

 private:
  VARIANT m_value;
};

}  // namespace platform::automation
