// The update check against `openssl s_server -WWW` with the test PKI's localhost certificate:
// release information, versions, the signed setup and where it lands, and every refusal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include <QSignalSpy>
#include <QSslCertificate>

#include "testing/command.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "tender/signer/ui/tests/ui_test_app.h"
#include "tender/signer/ui/update_check.h"
#include "tender/signer/ui/update_checker.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

// The release files below offer 4.8.3.2133, one build above this, so a newer version is found only
// when the comparison reaches the fourth number.
const tenmark::VersionNumber kProgramVersion(4, 8, 3, 2132);
// The newer-setup test compares the stored file with this text byte for byte, and plain.bin serves
// it without a signature.
constexpr const char* kProgram = "#!/bin/sh\necho the new setup\n";

// An https server on loopback whose folder the test fills. With -HTTP each file holds the whole
// answer, headers included: Qt waits for the end of a body without a length (s_server -WWW sends
// none) until the peer closes, which s_server does only after the client's close_notify.
struct ReleaseServer {
  // -cert_chain sends the intermediate along with the server's own certificate, so the client can
  // build its chain from the handshake.
  qem::testing::LoopbackServer server{{"openssl", "s_server", "-quiet", "-HTTP", "-accept",
                                       "{port}", "-cert", PkiFile(qem::testing::kTlsLocalhostCert),
                                       "-key", PkiFile(qem::testing::kTlsLocalhostKey),
                                       "-cert_chain", PkiFile(qem::testing::kIntermediateCert)}};
  // The host is spelled localhost because the certificate is issued for that name. An empty path
  // gives the folder address with its closing slash, as the url lines of the release texts use it.
  std::string url(const std::string& path) const {
    return "https://localhost:" + std::to_string(server.port()) + "/" + path;
  }
  // The body, announced with its length or with a longer one (a transfer cut short).
  void put(const std::string& name, const std::string& body, std::size_t announced = 0) const {
    // An announced value of 0 means the body's own size. put("truncated.bin", half, good.size())
    // promises about twice the bytes it delivers, so the connection ends before the promised
    // length is reached.
    const std::string head =
        "HTTP/1.0 200 ok\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
        std::to_string(announced ? announced : body.size()) + "\r\nConnection: close\r\n\r\n";
    qem::testing::WriteWholeFile(fs::path(server.work_dir()) / name, head + body);
  }
  // The program signed into a CMS SignedData with the content inside.
  void putSigned(const std::string& name, const char* cert, const char* key) const {
    // Both temporary names are fixed, so each call overwrites the files of the one before;
    // signedBytes reads the DER file back from the same path.
    const std::string plain = qem::testing::TempPath("setup_program");
    qem::testing::WriteWholeFile(plain, kProgram);
    const std::string der = qem::testing::TempPath("setup_signed.der");
    // -nodetach keeps the program inside the signature file, and -binary stops openssl from
    // turning its line feeds into CR LF, which would break the byte comparison with kProgram.
    const auto r = qem::testing::RunCommand({"openssl", "cms", "-sign", "-nodetach", "-binary",
                                             "-outform", "DER", "-in", plain, "-signer",
                                             PkiFile(cert), "-inkey", PkiFile(key), "-out", der});
    // A failed assertion leaves only this helper, not the calling test; the file is then never put
    // on the server.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    put(name, qem::testing::ReadWholeFile(der));
  }
  // Returns the bare CMS bytes without the HTTP head, so that a caller can cut them before serving
  // them. As a side effect scratch.bin stays in the server's folder.
  std::string signedBytes(const char* cert, const char* key) const {
    putSigned("scratch.bin", cert, key);
    return qem::testing::ReadWholeFile(qem::testing::TempPath("setup_signed.der"));
  }
};

// A home folder of the test's own, so that what the check leaves there can be listed.
struct PrivateHome {
  qem::testing::TempFolder folder{"home"};
  // Members are built before the constructor body runs, so the folder's path is ready when HOME is
  // pointed at it.
  PrivateHome() { setenv("HOME", folder.path().c_str(), 1); }
  // Folders count as entries too: one folder with one file in it gives two names. Sorting makes
  // the list independent of the unspecified directory order.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
      names.push_back(fs::relative(entry.path(), folder.path()).string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Counters instead of flags, so a signal emitted twice fails a test that expects one. setupPath
// stays empty unless a new version was announced.
struct Outcome {
  int upToDate = 0;
  int newVersions = 0;
  QString setupPath;
};

// Runs one check with a fresh checker and waits until the given number of network replies has
// finished, whether they succeeded or failed. With too small a number the function returns, and
// the checker dies, before a download can end; with 0 the wait is over at once.
Outcome RunCheck(const QString& releaseUrl, bool notify, int replies) {
  UpdateChecker checker(releaseUrl, kProgramVersion);
  // The test PKI is in no system certificate store, so without this the TLS handshake fails and
  // each case would look like a refusal.
  checker.addCaCertificates(
      QSslCertificate::fromPath(QString::fromStdString(PkiFile(qem::testing::kRsaChain))));
  QSignalSpy finished(&checker, &QNetworkAccessManager::finished);
  Outcome outcome;
  QObject::connect(&checker, &UpdateChecker::upToDate, [&outcome] { ++outcome.upToDate; });
  QObject::connect(&checker, &UpdateChecker::newVersionAvailable,
                   [&outcome](QFileInfo* setup, const tenmark::VersionNumber version) {
                     ++outcome.newVersions;
                     // The path is copied out inside the handler, so nothing depends on how long
                     // the QFileInfo behind the pointer lives.
                     outcome.setupPath = setup->absoluteFilePath();
                     EXPECT_EQ(version.build, 2133);
                   });
  checker.check(notify);
  EXPECT_TRUE(ProcessUntil([&] { return finished.count() >= replies; }))
      << "replies: " << finished.count();
  // One more pass delivers events that the last reply left in the queue, before the counters are
  // returned.
  QApplication::processEvents();
  return outcome;
}

TEST(UpdateChecker, SameVersionIsUpToDateOnlyWhenAsked) {
  UiTestApp();
  PrivateHome home;
  ReleaseServer release;
  release.put("release.txt",
              "Version: 4.8.3.2132\r\nurl: https://localhost/\r\nfilename: setup.bin\r\n");
  release.put("short.txt", "version: 4.8.3\n");
  release.put("none.txt", "url : https://localhost/\nfilename: setup.bin\n");
  struct UpToDateCase {
    const char* name;
    const char* file;
    bool notify;
    int upToDate;
  };
  const UpToDateCase kUpToDateCases[] = {
      {"own version, asked", "release.txt", true, 1},
      {"own version, silent start-up check", "release.txt", false, 0},
      {"4.8.3 reads 4.8.3.0", "short.txt", true, 1},
      {"no version line", "none.txt", true, 1},
  };
  for (const UpToDateCase& c : kUpToDateCases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunCheck(QString::fromStdString(release.url(c.file)), c.notify, 1);
    EXPECT_EQ(outcome.upToDate, c.upToDate);
    EXPECT_EQ(outcome.newVersions, 0);
  }
  EXPECT_TRUE(home.entries().empty());
}

TEST(UpdateChecker, NewerSignedSetupLandsInAPrivateFolder) {
  UiTestApp();
  PrivateHome home;
  ReleaseServer release;
  release.putSigned("tenmark_setup.bin", "package_ca.pem", "package_ca.key");
  // The upper-case key, the extra blanks before the address and those after it are deliberate
  // input: the download succeeds only if the parser copes with all three.
  release.put("release.txt", "version: 4.8.3.2133\nURL:   " + release.url("") +
                                 "  \nfilename: tenmark_setup.bin\n");
  // Two replies: the release information, then the setup.
  const Outcome outcome = RunCheck(QString::fromStdString(release.url("release.txt")), false, 2);
  EXPECT_EQ(outcome.upToDate, 0);
  ASSERT_EQ(outcome.newVersions, 1) << "the silent check downloads a newer setup";
  const fs::path setup = outcome.setupPath.toStdString();
  EXPECT_EQ(setup.filename(), "tenmark_setup.bin");
  // The setup lies exactly one level below HOME, in a folder the checker made.
  EXPECT_EQ(setup.parent_path().parent_path(), home.folder.path());
  EXPECT_EQ(qem::testing::ReadWholeFile(setup), kProgram) << "the signed content, not the envelope";
  struct stat folder {};
  // lstat does not follow a symbolic link, so a link to a folder would fail the S_ISDIR test
  // below.
  ASSERT_EQ(lstat(setup.parent_path().c_str(), &folder), 0);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(home.entries().size(), 2u) << "the folder and the setup, nothing else";
}

TEST(UpdateChecker, RefusedSetupsEmitNothingAndWriteNothing) {
  UiTestApp();
  PrivateHome home;
  ReleaseServer release;
  release.putSigned("foreign.bin", "tls_localhost.pem", "tls_localhost.key");
  release.putSigned("good.bin", "package_ca.pem", "package_ca.key");
  const std::string good = release.signedBytes("package_ca.pem", "package_ca.key");
  // Both files hold the same first half. truncated.bin announces the full size, so the transfer
  // itself fails; halved.bin announces its real size, so the transfer completes and the refusal
  // must come from reading the signature.
  release.put("truncated.bin", good.substr(0, good.size() / 2), good.size());
  release.put("halved.bin", good.substr(0, good.size() / 2));
  release.put("plain.bin", kProgram);
  const std::string folder = release.url("");
  const std::string httpFolder = "http://localhost:" + std::to_string(release.server.port()) + "/";
  struct RefusalCase {
    const char* name;
    std::string releaseText;
    int replies;  // the release information, and the download when one starts
  };
  // The last two cases expect one reply because the file name or the http address is refused
  // before a download starts. good.bin carries a good signature, so the address is the only reason
  // left to refuse it.
  const RefusalCase kRefusalCases[] = {
      {"signed by another key", "version: 4.8.3.2133\nurl: " + folder + "\nfilename: foreign.bin\n",
       2},
      {"truncated download", "version: 4.8.3.2133\nurl: " + folder + "\nfilename: truncated.bin\n",
       2},
      {"half a signed file", "version: 4.8.3.2133\nurl: " + folder + "\nfilename: halved.bin\n", 2},
      {"not signed at all", "version: 4.8.3.2133\nurl: " + folder + "\nfilename: plain.bin\n", 2},
      {"a name with a folder part",
       "version: 4.8.3.2133\nurl: " + folder + "\nfilename: ../.profile\n", 1},
      {"an http setup", "version: 4.8.3.2133\nurl: " + httpFolder + "\nfilename: good.bin\n", 1},
  };
  int index = 0;
  for (const RefusalCase& c : kRefusalCases) {
    SCOPED_TRACE(c.name);
    const std::string name = "release" + std::to_string(index++) + ".txt";
    release.put(name, c.releaseText);
    const Outcome outcome = RunCheck(QString::fromStdString(release.url(name)), true, c.replies);
    EXPECT_EQ(outcome.newVersions, 0);
    // notify is true here, so this also shows that a refused setup is not reported as being up to
    // date.
    EXPECT_EQ(outcome.upToDate, 0);
  }

  // Release information that is not fetched at all: over http, or from a port that refuses.
  release.put("release.txt", "version: 4.8.3.2132\n");
  // No request is made for an http address, hence 0 replies; the refusing port on the next line
  // does give one reply, a failed one.
  EXPECT_EQ(RunCheck(QString::fromStdString(httpFolder + "release.txt"), true, 0).upToDate, 0);
  EXPECT_EQ(RunCheck("https://127.0.0.1:1/release.txt", true, 1).upToDate, 0);
  EXPECT_TRUE(home.entries().empty()) << "nothing in the home folder";
  // Taken from HOME itself, ../.profile would land here; taken from a folder inside HOME it would
  // land in HOME, which the line above covers.
  EXPECT_FALSE(fs::exists(home.folder.path().parent_path() / ".profile"));
}

TEST(UpdateChecker, OversizedAnswersAndAnEndDuringAFetch) {
  UiTestApp();
  PrivateHome home;
  ReleaseServer release;
  release.putSigned("good.bin", "package_ca.pem", "package_ca.key");
  // The valid lines stand in front of the 100 KiB of filler, so merely cutting the text at the
  // limit would still leave a newer version to be found.
  release.put("large.txt", "version: 4.8.3.2133\nurl: " + release.url("") +
                               "\nfilename: good.bin\n" + std::string(100 * 1024, '#') + "\n");
  EXPECT_EQ(RunCheck(QString::fromStdString(release.url("large.txt")), true, 1).newVersions, 0)
      << "release information beyond 64 KiB is dropped";

  // An answer without a length keeps the fetch open; the checker ends before it does.
  qem::testing::WriteWholeFile(
      fs::path(release.server.work_dir()) / "open.txt",
      "HTTP/1.0 200 ok\r\nContent-Type: text/plain\r\n\r\nversion: 4.8.3.2133\n");
  int emitted = 0;
  {
    UpdateChecker checker(QString::fromStdString(release.url("open.txt")), kProgramVersion);
    checker.addCaCertificates(
        QSslCertificate::fromPath(QString::fromStdString(PkiFile(qem::testing::kRsaChain))));
    QObject::connect(&checker, &UpdateChecker::upToDate, [&emitted] { ++emitted; });
    QObject::connect(&checker, &UpdateChecker::pending, [&emitted] { ++emitted; });
    checker.check(true);
    // The condition never holds, so this simply runs events for 300 ms, with the fetch still open
    // when the block destroys the checker.
    ProcessUntil([] { return false; }, 300);
  }
  // Runs what the destroyed checker may have left in the queue; emitted is declared outside the
  // block so that it outlives the handlers.
  QApplication::processEvents();
  EXPECT_EQ(emitted, 0);
  EXPECT_TRUE(home.entries().empty());
}

TEST(UpdateChecker, PlainFileNames) {
  EXPECT_TRUE(isPlainFileName("setup.exe"));
  // The backslash is refused on this platform too, although it is an ordinary character in a file
  // name here.
  for (const char* name : {"", ".", "..", "../.profile", "a/b", "a\\b", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isPlainFileName(name));
  }
}

// The main window's check binds the module on its first check: the staged module relays the
// checker's signals; without it the check does nothing, says so once, and the caller goes on.
TEST(UpdateCheck, TheModuleIsBoundOnTheFirstCheckAndItsAbsenceIsSaidOnce) {
  UiTestApp();
  struct ModuleCase {
    const char* module;
    bool available;
  };
  const ModuleCase kCases[] = {
      {tenmark::UpdateCheck::kModule, true},
      {"tenmark_update_missing", false},
  };
  for (const ModuleCase& c : kCases) {
    SCOPED_TRACE(c.module);
    // A port that refuses: the check ends with one failed reply and reports nothing.
    tenmark::UpdateCheck check("https://127.0.0.1:1/release.txt", kProgramVersion, nullptr,
                               c.module);
    QSignalSpy finished(&check, &tenmark::UpdateCheck::finished);
    QSignalSpy upToDate(&check, &tenmark::UpdateCheck::upToDate);
    // True even for the missing module, because loading is first tried by check().
    EXPECT_TRUE(check.available());
    ::testing::internal::CaptureStderr();
    check.check(true);
    // The second call shows that the bound module is used again, and that a missing one is not
    // reported a second time.
    check.check(false);
    // Without the module no reply ever comes, and waiting would use up the full 20 seconds.
    if (c.available) {
      EXPECT_TRUE(ProcessUntil([&] { return finished.count() >= 2; }));
    }
    QApplication::processEvents();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(check.available(), c.available);
    EXPECT_EQ(finished.count(), c.available ? 2 : 0);
    EXPECT_EQ(upToDate.count(), 0);
    const std::string why = std::string("tenmark: ") + c.module + ".so could not be loaded";
    const auto first = said.find(why);
    EXPECT_EQ(first != std::string::npos, !c.available) << said;
    // Searching again from one character past the first hit finds a repeated message.
    if (first != std::string::npos) {
      EXPECT_EQ(said.find(why, first + 1), std::string::npos) << said;
    }
  }
}

}  // namespace
