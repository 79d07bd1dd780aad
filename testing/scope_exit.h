// Clean-up that runs when a scope ends, also when a failed ASSERT_ or GTEST_SKIP() returns
// from the test body early: global settings put back, folders removed, processes ended.
#pragma once

#include <utility>

namespace qem::testing {

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F cleanUp) : m_cleanUp(std::move(cleanUp)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  // The clean-up must not throw: it may run while a test unwinds.
  ~ScopeExit() { m_cleanUp(); }

 private:
  F m_cleanUp;
};

}  // namespace qem::testing
