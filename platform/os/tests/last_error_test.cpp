// Last error: per thread, and errno maps to the Win32 codes callers test.
#include "platform/os/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastError, IsPerThread) {
  SetLastError(5);
  // Starts at neither 0 nor 5, so the 0 expected below has to come from the new thread.
  DWORD seen = 1;
  // The join makes it sound to read seen afterwards.
  std::thread([&] { seen = GetLastError(); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), 5u);
}

TEST(LastError, ErrnoMapsToWin32Codes) {
  struct Case {
    int err;
    DWORD code;
  };
  // The last row is no errno value in use and shows the fallback code, 31.
  const Case kCases[] = {
      {0, 0},           {ENOENT, 2},         {ENOTDIR, 3},      {EACCES, 5},  {EBADF, 6},
      {ENOMEM, 8},      {ETXTBSY, 32},       {EEXIST, 80},      {EINVAL, 87}, {ENOSPC, 112},
      {ENOTEMPTY, 145}, {ENAMETOOLONG, 206}, {ETIMEDOUT, 1460}, {12345, 31},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(platform::Win32ErrorFromErrno(c.err), c.code);
  }
  // Set right before the call, as other library calls may change errno.
  errno = ENOENT;
  EXPECT_EQ(platform::SetLastErrorFromErrno(), 2u);
  EXPECT_EQ(GetLastError(), 2u);
}

}  // namespace
