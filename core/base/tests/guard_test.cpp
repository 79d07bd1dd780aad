// Tests of the entry-point guard: every kind of exception becomes its code.
#include "core/base/guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/debug_log.h"
#include "core/base/log.h"
#include "core/base/return_this.h"

namespace {

TEST(Guard, ExceptionsBecomeCodes) {
  EXPECT_EQ(qem::Guard("Ok", [] { return QEM_S_OK; }), QEM_S_OK);
  EXPECT_EQ(qem::Guard("Code", []() -> DWORD { throw CqemException(QEM_E_NULL_POINTER); }),
            QEM_E_NULL_POINTER);
  EXPECT_EQ(qem::Guard("Text", []() -> DWORD { throw CqemException("Invalid initialisation"); }),
            QEM_E_EXCEPTION);
  EXPECT_EQ(qem::Guard("Memory", []() -> DWORD { throw std::bad_alloc(); }), QEM_E_MEMORY);
  EXPECT_EQ(qem::Guard("Std", []() -> DWORD { throw std::runtime_error("x"); }), QEM_E_EXCEPTION);
  EXPECT_EQ(qem::Guard("Other", []() -> DWORD { throw 42; }), QEM_E_EXCEPTION);
  int object = 0;
  EXPECT_EQ(ReturnThis(&object), &object);
}

// A fault caught inside the code is noted on the debug log like one at an entry point, and the
// caller's own answer comes back.
TEST(Guard, CaughtNotesTheFaultAndGivesTheAnswer) {
  struct Case {
    const char* name;
    void (*raise)();
    const char* note;
  };
  const Case kCases[] = {
      {"code", [] { throw CqemException(QEM_E_NULL_POINTER); }, "rv == 0xe100fff9"},
      {"memory", [] { throw std::bad_alloc(); }, "out of memory, rv == 0xe100fffa"},
      {"std", [] { throw std::runtime_error("bad text"); }, "bad text, rv == 0xe100ffff"},
      {"other", [] { throw 42; }, "unknown exception, rv == 0xe100ffff"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemLog kernel;
    CqemDebugLogEnable("guard_test.log", false, &kernel);
    DWORD answer = 0;
    try {
      c.raise();
    } catch (...) {
      answer = qem::Caught("ReadThing", QEM_E_END_OF_SOURCE);
    }
    const std::string line = kernel.GetLastLine().GetText();
    CqemDebugLogClose();
    EXPECT_EQ(answer, QEM_E_END_OF_SOURCE);
    EXPECT_NE(line.find(" ReadThing(0): "), std::string::npos) << line;
    EXPECT_NE(line.find(c.note), std::string::npos) << line;
  }
}

}  // namespace
