// Tests of CqemException and the last-error status.
#include "core/base/exception.h"

#include <gtest/gtest.h>

#include "platform/os/last_error.h"

namespace {

// Checks what a text exception and a code exception each report, including a copy and a null text,
// then how the thread's last error becomes a status.
TEST(Exception, TextAndCodeKinds) {
  const CqemException text("Unable to create Mutex object");
  EXPECT_STREQ(text.what(), "Unable to create Mutex object");
  EXPECT_EQ(text.GetKind(), CqemException::kText);
  EXPECT_EQ(text.GetCode(), QEM_E_EXCEPTION);

  const CqemException code(QEM_E_MEMORY);
  EXPECT_STREQ(code.what(), "");
  EXPECT_EQ(code.GetKind(), CqemException::kCode);
  const CqemException copy(code);
  EXPECT_EQ(copy.GetCode(), QEM_E_MEMORY);

  EXPECT_STREQ(CqemException(static_cast<const char*>(nullptr)).what(), "");
}

TEST(Exception, LastErrorStatus) {
  struct Case {
    DWORD error;
    DWORD status;
  };
  // The results match 0xEFFF0000 ORed with the error: 2 gives 0xEFFF0002. Zero stays 0, and a
  // value with the top bit set passes unchanged.
  const Case kCases[] = {
      {0, 0}, {2, 0xEFFF0002u}, {0x7FFFFFFFu, 0xFFFFFFFFu}, {0x80000001u, 0x80000001u}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    SetLastError(c.error);
    EXPECT_EQ(CqemLastErrorStatus(), c.status);
  }
}

}  // namespace
