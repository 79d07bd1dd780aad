// The LDAP binding: its answers without the library, and the real libldap behind it.
#include "core/config/ldap_binding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"
#include "testing/files.h"

// Drives the LDAP wrapper class in three stages: with its library freed, where the wrappers answer
// fixed values; with libldap loaded but no server, where sessions open and bad hosts and ports are
// refused; and against a slapd on loopback, where a whole search runs. The caller holds raw
// pointers to sessions, results and value arrays and gives them back through the matching wrapper.
// A live search keeps one order: open a session, set the protocol version, connect, bind, search,
// walk the entries, free the result, unbind.
TEST(LdapBinding, WithoutLibraryEveryWrapperAnswersUnavailable) {
  CqemLdapLibrary library;
  library.Free();
  EXPECT_EQ(library.IsLoaded(), 0);
  // Wrappers that return a pointer have no room for a status, so null stands for the absent
  // library; those that return a status answer QEM_LDAP_UNAVAILABLE.
  EXPECT_EQ(library.LdapInit("127.0.0.1", 389), nullptr);
  EXPECT_EQ(library.LdapSslInit("127.0.0.1", 636, 1), nullptr);
  const QemLdapTimeval timeout{10, 0};
  EXPECT_EQ(library.LdapConnect(nullptr, &timeout), QEM_LDAP_UNAVAILABLE);
  EXPECT_EQ(library.LdapSimpleBindS(nullptr, "", ""), QEM_LDAP_UNAVAILABLE);
  // The out pointer starts as a non-null address that is never dereferenced, so the null check
  // below proves that LdapSearchSt clears it even when it cannot search. Starting from nullptr,
  // that check would pass without any write.
  QemLdapMessage* result = reinterpret_cast<QemLdapMessage*>(&library);
  EXPECT_EQ(
      library.LdapSearchSt(nullptr, "", 0, "(objectClass=*)", nullptr, 0, nullptr, 0, &result),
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
    // The option's value is passed by address, so the version has to be a variable.
    const int version = 3;
    EXPECT_EQ(library.LdapSetOption(session, QEM_LDAP_OPT_PROTOCOL_VERSION, &version), 0);
    EXPECT_EQ(library.LdapUnbindS(session), 0);
  }
  // A host that would add to the URL (a path, a second host, user info) is refused.
  for (const char* host : {"a/b", "a b", "h:1", "u@h", "", "x,ldap://y"})
    EXPECT_EQ(library.LdapInit(host, 389), nullptr) << host;
  // 0 and 65536 are the nearest values outside the port range 1 to 65535, so both edges are
  // covered.
  EXPECT_EQ(library.LdapInit("127.0.0.1", 0), nullptr);
  EXPECT_EQ(library.LdapInit("127.0.0.1", 65536), nullptr);
}

// The directory search's sequence through the binding against slapd on loopback: anonymous
// bind, subtree search, entries carrying "revokeTimestamp" skipped, userCertificate;binary
// values returned as stored.
namespace {

namespace fs = std::filesystem;

using qem::testing::ReadWholeFile;

}  // namespace

TEST(LdapBinding, SearchSkipsRevokedEntriesAndReturnsBinaryCertificates) {
  const fs::path dir = qem::testing::TestTempDir() / "ldap_binding_slapd";
  // Entries left by an earlier run would clash with the ones slapadd is about to add. The mdb
  // backend also needs its directory to exist beforehand.
  fs::remove_all(dir);
  fs::create_directories(dir / "db");
  // revokeTimestamp is no standard attribute: a one-line schema gives it to slapd.
  std::ofstream(dir / "revoke.schema")
      << "attributetype ( 1.3.6.1.4.1.32473.9.1 NAME 'revokeTimestamp' "
         "SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )\n"
         "objectclass ( 1.3.6.1.4.1.32473.9.2 NAME 'revocableEntry' AUXILIARY MAY revokeTimestamp "
         ")\n";
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before
  // slapadd reads it.
  std::ofstream(dir / "slapd.conf")
      << "include /etc/ldap/schema/core.schema\ninclude " << (dir / "revoke.schema").string()
      << "\nmodulepath /usr/lib/ldap\nmoduleload back_mdb\npidfile " << (dir / "slapd.pid").string()
      << "\ndatabase mdb\nsuffix \"dc=test\"\nrootdn \"cn=admin,dc=test\"\nmaxsize "
         "10485760\ndirectory "
      << (dir / "db").string() << "\n";
  // In LDIF, ":<" takes the value from a URL, so the DER file goes into the directory byte for
  // byte.
  const std::string erika = "file://" + qem::testing::PkiFile(qem::testing::kSignerCertDer);
  const std::string max = "file://" + qem::testing::PkiFile(qem::testing::kRevokedSignerCertDer);
  // Max also names revocableEntry, because schema checking allows revokeTimestamp only in an entry
  // whose class permits it.
  std::ofstream(dir / "entries.ldif")
      << "dn: dc=test\nobjectClass: dcObject\nobjectClass: organization\ndc: test\no: test\n\n"
         "dn: cn=Erika,dc=test\nobjectClass: person\nobjectClass: strongAuthenticationUser\ncn: "
         "Erika\n"
         "sn: Mustermann\nuserCertificate;binary:< "
      << erika
      << "\n\n"
         "dn: cn=Max,dc=test\nobjectClass: person\nobjectClass: strongAuthenticationUser\n"
         "objectClass: revocableEntry\ncn: Max\nsn: Mustermann\nrevokeTimestamp: 20240601000000Z\n"
         "userCertificate;binary:< "
      << max << "\n";
  // slapadd writes the database files directly, so it has to finish before slapd opens them.
  const auto added = qem::testing::RunCommand(
      {"slapadd", "-f", (dir / "slapd.conf").string(), "-l", (dir / "entries.ldif").string()});
  ASSERT_EQ(added.exitCode, 0) << added.output;
  // Given -d, even at level 0, slapd stays in the foreground and does not fork away from the
  // process started here.
  qem::testing::LoopbackServer slapd(
      {"slapd", "-h", "ldap://127.0.0.1:{port}/", "-f", (dir / "slapd.conf").string(), "-d", "0"});

  CqemLdapLibrary library;
  ASSERT_EQ(library.IsLoaded(), 1);
  QemLdap* session = library.LdapSslInit("127.0.0.1", slapd.port(), 0);
  ASSERT_NE(session, nullptr);
  // libldap sessions start at protocol version 2, which slapd refuses by default, so the version
  // is raised before the bind.
  const int version = 3;
  ASSERT_EQ(library.LdapSetOption(session, QEM_LDAP_OPT_PROTOCOL_VERSION, &version), 0);
  const QemLdapTimeval timeout{10, 0};
  ASSERT_EQ(library.LdapConnect(session, &timeout), QEM_LDAP_SUCCESS);
  ASSERT_EQ(library.LdapSimpleBindS(session, "", ""), QEM_LDAP_SUCCESS);
  // The list is an array of char*, which string literals do not convert to, hence the writable
  // arrays; a null ends it. revokeTimestamp has to be requested too: without it Max's entry would
  // come back lacking the attribute and would not be skipped.
  char attribute[] = "userCertificate;binary";
  char revoke[] = "revokeTimestamp";
  char* attributes[] = {attribute, revoke, nullptr};
  QemLdapMessage* result = nullptr;
  ASSERT_EQ(library.LdapSearchSt(session, "dc=test", QEM_LDAP_SCOPE_SUBTREE, "(cn=*)", attributes,
                                 0, &timeout, 0, &result),
            QEM_LDAP_SUCCESS);

  std::vector<std::string> certificates;
  int entries = 0;
  for (QemLdapMessage* entry = library.LdapFirstEntry(session, result); entry != nullptr;
       entry = library.LdapNextEntry(session, entry)) {
    ++entries;
    // Presence alone decides, whatever the value says. The array is freed here because continue
    // jumps past the rest of the body.
    if (char** values = library.LdapGetValues(session, entry, "revokeTimestamp")) {
      library.LdapValueFree(values);
      continue;
    }
    // DER holds zero bytes, so the values are fetched with their lengths; the strings built below
    // are copies that outlive LdapValueFreeLen.
    QemLdapBerval** values = library.LdapGetValuesLen(session, entry, "userCertificate;binary");
    ASSERT_NE(values, nullptr);
    for (QemLdapBerval** value = values; *value != nullptr; ++value)
      certificates.emplace_back((*value)->bv_val, (*value)->bv_len);
    library.LdapValueFreeLen(values);
  }
  // Both entries were found, so the single certificate below is due to the skip and not to a
  // search that returned too little.
  EXPECT_EQ(entries, 2);
  ASSERT_EQ(certificates.size(), 1u);  // Max's entry carries revokeTimestamp
  EXPECT_EQ(certificates[0], ReadWholeFile(qem::testing::PkiFile(qem::testing::kSignerCertDer)));
  library.LdapMsgFree(result);
  library.LdapUnbindS(session);
}
