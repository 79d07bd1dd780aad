// The WOW64 answer, directly and through the "kernel32.dll" system module as callers bind it.
#include "platform/os/process_info.h"

#include <gtest/gtest.h>

#include "platform/os/last_error.h"
#include "platform/os/library.h"

namespace {

using IsWow64ProcessFn = BOOL (*)(HANDLE, LPBOOL);

// Finds kernel32 as a module by name, binds IsWow64Process from it as a program would at run time,
// and checks the answers for this process and for missing arguments. The module has one handle
// under every spelling tried and no file behind it, so its path is empty. The function found by
// name is the same one that can be called directly, which lets the last test skip the lookup.
TEST(Wow64, KernelModuleAnswersOneHandleUnderEveryName) {
  const HMODULE kernel = GetModuleHandleA("kernel32");
  ASSERT_TRUE(kernel);
  for (const char* name : {"kernel32.dll", "KERNEL32.DLL", "Kernel32"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetModuleHandleA(name), kernel);
    EXPECT_EQ(LoadLibraryA(name), kernel);
  }
  // Releasing the module reports success but must not invalidate the handle, since callers may
  // keep functions bound from it.
  EXPECT_TRUE(FreeLibrary(kernel));
  EXPECT_TRUE(FreeLibrary(kernel));
  EXPECT_EQ(GetModuleHandleA("kernel32.dll"), kernel) << "never unloaded";

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(GetModuleHandleA("system32\\kernel32.dll"))
      << "only the bare name is the system module";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  char path[64];
  EXPECT_EQ(GetModuleFileNameA(kernel, path, sizeof path), 0u);
  EXPECT_EQ(platform::ModulePath(kernel), "");
}

TEST(Wow64, BoundByNameAnswersNative) {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel, "IsWow64Process"));
  ASSERT_TRUE(isWow64);
  EXPECT_EQ(isWow64, &IsWow64Process);
  // Starts as TRUE, so the FALSE expected below must have been written by the call.
  BOOL wow64 = TRUE;
  EXPECT_TRUE(isWow64(GetCurrentProcess(), &wow64));
  EXPECT_FALSE(wow64);

  // Function names are compared with their case, unlike the module names above: "isWow64Process"
  // is not found.
  for (const char* missing : {"CreateToolhelp32Snapshot", "isWow64Process", ""}) {
    SCOPED_TRACE(missing);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetProcAddress(kernel, missing));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
  // An ordinal arrives as the pointer value 1, so it has to be recognised before the name is read
  // as text.
  EXPECT_FALSE(GetProcAddress(kernel, MAKEINTRESOURCEA(1))) << "no ordinals";
}

TEST(Wow64, RefusesMissingArguments) {
  BOOL wow64 = TRUE;
  EXPECT_FALSE(IsWow64Process(nullptr, &wow64));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
