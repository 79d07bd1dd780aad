// Tests of the entry-point guard: every kind of exception becomes its code.
#include "core/base/guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/return_this.h"

namespace {

TEST(Guard, ExceptionsBecomeCodes) {
  EXPECT_EQ(qem::Guard("Ok", [] { return QEM_S_OK; }), QEM_S_OK);
  EXPECT_EQ(qem::Guard("Code", []() -> DWORD { throw CqemException(QEM_E_NULL_POINTER); }), QEM_E_NULL_POINTER);
  EXPECT_EQ(qem::Guard("Text", []() -> DWORD { throw CqemException("Invalid initialisation"); }), QEM_E_EXCEPTION);
  EXPECT_EQ(qem::Guard("Memory", []() -> DWORD { throw std::bad_alloc(); }), QEM_E_MEMORY);
  EXPECT_EQ(qem::Guard("Std", []() -> DWORD { throw std::runtime_error("x"); }), QEM_E_EXCEPTION);
  EXPECT_EQ(qem::Guard("Other", []() -> DWORD { throw 42; }), QEM_E_EXCEPTION);
  int object = 0;
  EXPECT_EQ(ReturnThis(&object), &object);
}

}  // namespace
