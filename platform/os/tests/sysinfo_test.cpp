// System facts: NT 6.1 workstation in both record sizes, and the buffer rules of the name calls.
#include "platform/os/sysinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/last_error.h"

namespace {

TEST(SystemVersion, AnswersNt61WorkstationInBothRecordSizes) {
  OSVERSIONINFOEXA extended{};
  extended.dwOSVersionInfoSize = sizeof extended;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&extended)));
  EXPECT_EQ(extended.dwMajorVersion, 6u);
  EXPECT_EQ(extended.dwMinorVersion, 1u);
  EXPECT_EQ(extended.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(extended.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(extended.wSuiteMask & VER_SUITE_PERSONAL, 0u);
  EXPECT_STREQ(extended.szCSDVersion, "Service Pack 1");

  // The basic record is filled up to its own size only.
  struct {
    OSVERSIONINFOA info;
    unsigned char guard[8];
  } basic{};
  std::memset(basic.guard, 0xAB, sizeof basic.guard);
  basic.info.dwOSVersionInfoSize = sizeof basic.info;
  ASSERT_TRUE(GetVersionExA(&basic.info));
  EXPECT_EQ(basic.info.dwMajorVersion, 6u);
  for (unsigned char b : basic.guard) EXPECT_EQ(b, 0xAB);

  OSVERSIONINFOA wrong{};
  wrong.dwOSVersionInfoSize = 100;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExA(&wrong));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(SystemNames, UserAndComputerNamesFollowTheirBufferRules) {
  DWORD size = 0;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameA(nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_GT(size, 1u) << "the size needed counts the zero";
  std::string user(size, '\0');
  DWORD userSize = size;
  ASSERT_TRUE(GetUserNameA(user.data(), &userSize));
  EXPECT_EQ(userSize, size) << "GetUserNameA counts the zero it copied";
  EXPECT_EQ(std::strlen(user.c_str()) + 1, size);

  size = 1;
  char small[1];
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameA(small, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  ASSERT_GT(size, 1u);
  ASSERT_LE(size, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH + 1));
  std::string computer(size, '\0');
  DWORD computerSize = size;
  ASSERT_TRUE(GetComputerNameA(computer.data(), &computerSize));
  EXPECT_EQ(computerSize, size - 1) << "GetComputerNameA does not count the zero";
  for (char c : std::string(computer.c_str())) {
    EXPECT_FALSE(c >= 'a' && c <= 'z') << "NetBIOS names are upper-case";
    EXPECT_NE(c, '.');
  }
}

}  // namespace
