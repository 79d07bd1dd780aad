// Operating-system class by version number, the live class, and the product suite.
#include "kernel/base/os_class.h"

#include <gtest/gtest.h>

#include "platform/os/registry.h"

namespace {

TEST(OsClass, FollowsTheVersionNumber) {
  // Both sides of each class border are here: 0 and 1, 1 and 2, 4 and 5, 5 and 6.
  const std::pair<DWORD, DWORD> kCases[] = {
      {0, 100}, {1, 200}, {2, 300}, {3, 300}, {4, 300},
      {5, 400}, {6, 500}, {7, 500}, {9, 500}, {11, 500},
  };
  for (const auto& [number, osClass] : kCases) {
    SCOPED_TRACE(number);
    EXPECT_EQ(CqemOsClassOf(number), osClass);
  }
}

TEST(OsClass, ThePlatformIsTheNtFamily) {
  CqemString product, user, computer;
  EXPECT_EQ(CqemGetOsClass(product, user, computer), 500u)
      << "the reader lock and the service check apply";
  // The comparison is exact, and the space at the end belongs to the product text.
  EXPECT_STREQ(product.GetText(), "Microsoft Windows 7 Professional ");
  EXPECT_FALSE(user.IsEmpty());
  EXPECT_FALSE(computer.IsEmpty());
}

TEST(OsClass, ProductSuiteIsAMultiStringOfMoreThanOneByte) {
  CqemString suite;
  // Needs a registry without the suite value, so it must run before the cases below write one.
  EXPECT_FALSE(CqemGetProductSuite(suite)) << "no key";
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
    bool found;
  };
  // The lengths are given because the texts contain zeros: 26 is 15 + 1 for the first name, 8 + 1
  // for the second and 1 for the closing zero. The plain text has 16 bytes, so its type alone
  // rules it out, while the single zero fails on its size.
  const Case kCases[] = {
      {"two names", REG_MULTI_SZ, std::string("Terminal Server\0Personal\0\0", 26), true},
      {"only the empty multi-string", REG_MULTI_SZ, std::string("\0", 1), false},
      {"a plain text", REG_SZ, std::string("Terminal Server\0", 16), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RegSetValueExA(key, "ProductSuite", 0, c.type,
                             reinterpret_cast<const BYTE*>(c.bytes.data()),
                             static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
    // Emptied so that the bytes of the case before cannot pass for this one's result.
    suite.Free();
    EXPECT_EQ(CqemGetProductSuite(suite), c.found);
    if (c.found) {
      // Compares by length; a text comparison would stop at the zero after the first name.
      EXPECT_EQ(suite.IsEqualBytes(c.bytes.data(), static_cast<DWORD>(c.bytes.size())),
                0x21000001u);
    }
  }
  // Takes the value away again, so the check at the start holds on another run; the key itself
  // stays.
  RegDeleteValueA(key, "ProductSuite");
  RegCloseKey(key);
}

}  // namespace
