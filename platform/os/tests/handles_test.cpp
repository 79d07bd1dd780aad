// Handle table: tokens map back to their objects only while they live in the table.
#include "platform/os/handles.h"

#include <gtest/gtest.h>

#include "platform/os/last_error.h"

namespace {

// Probe and Other are unrelated kinds, so a test can ask for the wrong type by a valid token; the
// value tells one Probe from another.
struct Probe final : platform::HandleObject {
  explicit Probe(int v) : value(v) {}
  int value;
};
struct Other final : platform::HandleObject {};

TEST(HandleTable, TokenFindsItsObjectUntilErased) {
  const DWORD token = platform::HandleInsert(std::make_shared<Probe>(7));
  ASSERT_NE(token, 0u);
  // Tokens are multiples of 4, as handle values are on Windows.
  EXPECT_EQ(token % 4, 0u);
  auto probe = platform::HandleGet<Probe>(token);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->value, 7);
  EXPECT_FALSE(platform::HandleGet<Other>(token)) << "a token of another kind is not that kind";
  EXPECT_TRUE(platform::HandleErase(token));
  EXPECT_FALSE(platform::HandleFind(token));
  EXPECT_EQ(probe->value, 7) << "a holder keeps the object alive after the token is gone";
  // The first erase removed the token, so a second one reports false.
  EXPECT_FALSE(platform::HandleErase(token));
}

TEST(HandleTable, UnknownTokensFindNothing) {
  // Of these only 0 is a multiple of 4; the others could not be issued under the rule tested
  // above.
  for (DWORD token : {0u, 0xFFFFFFFFu, 0xE100FFFEu, 3u}) {
    SCOPED_TRACE(token);
    EXPECT_FALSE(platform::HandleFind(token));
  }
}

TEST(HandleTable, TokensAreDistinct) {
  const DWORD a = platform::HandleInsert(std::make_shared<Probe>(1));
  const DWORD b = platform::HandleInsert(std::make_shared<Probe>(2));
  EXPECT_NE(a, b);
  // Closing through the public call also takes both entries out of the table again.
  EXPECT_TRUE(CloseHandle(platform::TokenToHandle(a)));
  EXPECT_TRUE(CloseHandle(platform::TokenToHandle(b)));
}

TEST(HandleTable, CloseHandleOfUnknownHandleFails) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A multiple of 4, so its form alone does not give it away as unknown.
  EXPECT_FALSE(CloseHandle(platform::TokenToHandle(0x7FFFFFF0u)));
}

}  // namespace
