// The LDAP binding: its answers without the library, and the real libldap behind it.
#include "core/config/ldap_binding.h"

#include <gtest/gtest.h>

TEST(LdapBinding, WithoutLibraryEveryWrapperAnswersUnavailable) {
  CqemLdapLibrary library;
  library.Free();
  EXPECT_EQ(library.IsLoaded(), 0);
  EXPECT_EQ(library.LdapInit("127.0.0.1", 389), nullptr);
  EXPECT_EQ(library.LdapSslInit("127.0.0.1", 636, 1), nullptr);
  const QemLdapTimeval timeout{10, 0};
  EXPECT_EQ(library.LdapConnect(nullptr, &timeout), QEM_LDAP_UNAVAILABLE);
  EXPECT_EQ(library.LdapSimpleBindS(nullptr, "", ""), QEM_LDAP_UNAVAILABLE);
  QemLdapMessage* result = reinterpret_cast<QemLdapMessage*>(&library);
  EXPECT_EQ(library.LdapSearchSt(nullptr, "", 0, "(objectClass=*)", nullptr, 0, nullptr, 0, &result),
            QEM_LDAP_UNAVAILABLE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(library.LdapErr2String(0), nullptr);
  EXPECT_EQ(library.LdapMsgFree(nullptr), QEM_LDAP_UNAVAILABLE);
  EXPECT_EQ(library.LdapUnbindS(nullptr), QEM_LDAP_UNAVAILABLE);
}

TEST(LdapBinding, LoadsLibldapAndOpensSessionsOnlyForPlainHosts) {
  CqemLdapLibrary library;
  ASSERT_EQ(library.IsLoaded(), 1);
  ASSERT_NE(library.LdapErr2String(QEM_LDAP_NO_SUCH_OBJECT), nullptr);
  EXPECT_STREQ(library.LdapErr2String(QEM_LDAP_NO_SUCH_OBJECT), "No such object");

  // Opening a session does not connect yet.
  for (const auto& [host, secure] : {std::pair{"127.0.0.1", 0}, std::pair{"localhost", 1}}) {
    QemLdap* session = library.LdapSslInit(host, 636, secure);
    ASSERT_NE(session, nullptr) << host;
    const int version = 3;
    EXPECT_EQ(library.LdapSetOption(session, QEM_LDAP_OPT_PROTOCOL_VERSION, &version), 0);
    EXPECT_EQ(library.LdapUnbindS(session), 0);
  }
  // A host that would add to the URL (a path, a second host, user info) is refused.
  for (const char* host : {"a/b", "a b", "h:1", "u@h", "", "x,ldap://y"})
    EXPECT_EQ(library.LdapInit(host, 389), nullptr) << host;
  EXPECT_EQ(library.LdapInit("127.0.0.1", 0), nullptr);
  EXPECT_EQ(library.LdapInit("127.0.0.1", 65536), nullptr);
}
