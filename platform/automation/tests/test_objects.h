// Test objects: a DispatchObject that counts its live instances, with a value property.
#pragma once

#include <atomic>
#include <string>

#include "platform/automation/dispatch_object.h"

namespace automation_test {

inline std::atomic<int>& LiveProbes() {
  static std::atomic<int> count{0};
  return count;
}

// Members: Value (DISPID_VALUE, read/write I4), Subtract(a, b) = a - b, Fail() throws.
class Probe final : public platform::DispatchObject {
 public:
  explicit Probe(LONG value = 0) : DispatchObject("Test.Probe"), m_value(value) {
    ++LiveProbes();
    AddProperty(
        "Value", DISPID_VALUE,
        [this](platform::DispArgs&, VARIANT* result) {
          result->vt = VT_I4;
          result->lVal = m_value;
          return S_OK;
        },
        [this](platform::DispArgs& args, VARIANT*) {
          m_value = args.Long(0);
          return S_OK;
        });
    AddMethod(
        "Subtract", 1,
        [](platform::DispArgs& args, VARIANT* result) {
          result->vt = VT_I4;
          result->lVal = args.Long(0) - args.Long(1);
          return S_OK;
        },
        2, 2);
  }
  ~Probe() override { --LiveProbes(); }

  // The reference count, read through AddRef/Release.
  ULONG Refs() {
    AddRef();
    return Release();
  }

 private:
  LONG m_value;
};

}  // namespace automation_test
