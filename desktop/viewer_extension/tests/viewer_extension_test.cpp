// qemViewX loaded from an installation of its own (a copy beside links to the staged libraries
// and the German language module), with the card client, mail object and archive bridge as
// fixtures: button texts, pictures, enabled states and the three commands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/apartment.h"
#include "platform/automation/class_registry.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

using GetButtonCountFn = LONG (*)();
using GetButtonTextFn = LONG (*)(LONG, char*, ULONG);
using GetButtonResourceFn = LONG (*)(LONG, LONG);
using IsButtonEnabledFn = LONG (*)(LONG);
using InvokeCommandFn = LONG (*)(HWND, LONG, const char*, LONG);

// Must equal the class in the fixture library. The extension finds it through the name
// Quillbox.SendMail, so the value matters just to registration and fixture.
constexpr CLSID kMailFixtureClass = {
    0x9A51B0C4, 0x2E61, 0x4C1B, {0x9D, 0x47, 0x3F, 0x0E, 0x8A, 0x6B, 0x5C, 0x11}};
// Must equal the identifier in the extension too, which creates the bridge by it directly.
constexpr CLSID kBridgeClass = {
    0x5646A6A6, 0xA03F, 0x47F4, {0x92, 0xB4, 0xBC, 0x36, 0x15, 0x71, 0xC9, 0xD2}};

// The extension's own installation, loaded once for the program.
struct Extension {
  // Ends in a slash, so file names are appended directly.
  std::string folder;
  HMODULE library = nullptr;
  GetButtonCountFn count = nullptr;
  GetButtonTextFn text = nullptr;
  GetButtonResourceFn resource = nullptr;
  IsButtonEnabledFn enabled = nullptr;
  InvokeCommandFn invoke = nullptr;
};

// Builds the installation on first use and keeps it for the whole program, because the library's
// own state is likewise made once. If loading fails, the pointers stay null and SetUp reports it.
Extension& TheExtension() {
  static Extension e = [] {
    Extension x;
    // QEM_STAGE_DIR must be set, and the target folder must not hold these files yet: making a
    // link or a copy over an existing one throws.
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    const fs::path folder = qem::testing::TestTempDir() / "viewx-install";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(stage)) {
      if (entry.path().extension() != ".so" || entry.path().filename() == "qemViewX.so") continue;
      fs::create_symlink(entry.path(), folder / entry.path().filename());
    }
    // A copy rather than a link, since the extension derives its folder from its own path and
    // looks there for the card client. The tests can then add and remove that program without
    // touching the stage.
    fs::copy_file(stage / "qemViewX.so", folder / "qemViewX.so");
    x.folder = folder.string() + "/";
    x.library = LoadLibraryA((x.folder + "qemViewX.so").c_str());
    if (!x.library) return x;
    x.count = reinterpret_cast<GetButtonCountFn>(GetProcAddress(x.library, "GetButtonCount"));
    x.text = reinterpret_cast<GetButtonTextFn>(GetProcAddress(x.library, "GetButtonText"));
    x.resource = reinterpret_cast<GetButtonResourceFn>(GetProcAddress(x.library, "GetButtonResource"));
    x.enabled = reinterpret_cast<IsButtonEnabledFn>(GetProcAddress(x.library, "IsButtonEnabled"));
    x.invoke = reinterpret_cast<InvokeCommandFn>(GetProcAddress(x.library, "InvokeCommand"));
    return x;
  }();
  return e;
}

class ViewerExtensionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(TheExtension().library, nullptr);
    ASSERT_TRUE(TheExtension().count && TheExtension().text && TheExtension().resource &&
                TheExtension().enabled && TheExtension().invoke);
    // Each test starts without a log, so line counts and positions refer to its own calls.
    m_log = qem::testing::TempPath("viewx-log.txt");
    fs::remove(m_log);
    setenv("QEM_TEST_VIEWX_LOG", m_log.c_str(), 1);
  }
  // Runs after a failed test as well. The button test expects all three targets to be absent at
  // its start, so whatever a test installed has to go here.
  void TearDown() override {
    fs::remove(CardClient());
    for (const char* key : {"Quillbox.SendMail", "ELO.Office", "qemViewXvb.qemViewXelo"})
      RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
  }
  // The same path the extension builds for its card client: its folder plus the program name.
  static std::string CardClient() { return TheExtension().folder + "qemSCC"; }
  static void InstallCardClient() { fs::copy_file(QEM_CARD_CLIENT_FIXTURE, CardClient()); }
  // An empty key is enough for the enabled states, which merely try to open it. A failed ASSERT
  // leaves this helper, not the calling test.
  static void AddClassKey(const char* name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, name, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // The lines the fixtures wrote, waiting up to 10 s for at least `lines`.
  std::vector<std::string> Log(std::size_t lines) const {
    std::vector<std::string> out;
    // The card client runs as a separate process that the extension does not wait for, hence the
    // polling. After 200 rounds of 50 ms the lines found so far are returned, and the caller's
    // size check fails.
    for (int i = 0; i < 200; ++i) {
      // The file is read from its start in each round, so lines of the round before must be
      // dropped.
      out.clear();
      std::ifstream in(m_log);
      for (std::string line; std::getline(in, line);) out.push_back(line);
      if (out.size() >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out;
  }
  std::string m_log;
};

TEST_F(ViewerExtensionTest, CountTextsAndPictures) {
  const Extension& x = TheExtension();
  EXPECT_EQ(x.count(), 3);
  char buffer[128] = {};
  // A null buffer asks for the length alone.
  const LONG length = x.text(0, nullptr, 0);
  const std::string expected = "Dokument als E-Mail versenden";
  ASSERT_EQ(length, static_cast<LONG>(expected.size()));
  // The filler shows whether a call wrote anything. The text has 29 characters: size 29 leaves no
  // room for the zero and copies nothing, size 30 copies both.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(x.text(0, buffer, static_cast<ULONG>(length)), length);
  EXPECT_EQ(buffer[0], 'x') << "a buffer of the text's length takes nothing";
  EXPECT_EQ(x.text(0, buffer, static_cast<ULONG>(length + 1)), length);
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_GT(x.text(1, buffer, sizeof buffer), 0);
  // Index 3 is the first one past the three buttons.
  EXPECT_EQ(x.text(3, buffer, sizeof buffer), 0);
  struct ResourceCase { LONG index, kind, expected; };
  for (const ResourceCase& c : {ResourceCase{0, 2, 1000}, ResourceCase{2, 2, 1002},
                                ResourceCase{3, 2, 0}, ResourceCase{0, 1, 0}, ResourceCase{-1, 2, 0}}) {
    // Gives each case its own number in a failure message: index 2 with kind 2 shows 22, index -1
    // with kind 2 shows -8.
    SCOPED_TRACE(c.index * 10 + c.kind);
    EXPECT_EQ(x.resource(c.index, c.kind), c.expected);
  }
}

TEST_F(ViewerExtensionTest, ButtonsFollowWhatIsInstalled) {
  const Extension& x = TheExtension();
  // The states are read afresh on each call, so the steps below can install one target at a time
  // and see its button change.
  EXPECT_EQ(x.enabled(0) + x.enabled(1) + x.enabled(2), 0);
  AddClassKey("Quillbox.SendMail");
  EXPECT_EQ(x.enabled(0), 1);
  InstallCardClient();
  EXPECT_EQ(x.enabled(1), 1);
  AddClassKey("ELO.Office");
  EXPECT_EQ(x.enabled(2), 0) << "ELO without the bridge";
  AddClassKey("qemViewXvb.qemViewXelo");
  EXPECT_EQ(x.enabled(2), 1);
  EXPECT_EQ(x.enabled(3), 0);
}

TEST_F(ViewerExtensionTest, CardClientGetsTheDocumentAndTheNameAsSeparateArguments) {
  const Extension& x = TheExtension();
  InstallCardClient();
  // The explicit length keeps the embedded zeros: 23 bytes of path, a zero, 12 of name and a zero
  // make 37. The string's own terminator supplies the last zero.
  const std::string data("/tmp/a \"quoted\" doc.pdf\0Rechnung \"4\"\0\0", 37);
  EXPECT_EQ(x.invoke(nullptr, 0, data.data(), 1), 0);
  // Three lines: "run", then the path and the name. The fixture does not log the program's own
  // path.
  std::vector<std::string> log = Log(3);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "arg: /tmp/a \"quoted\" doc.pdf");
  EXPECT_EQ(log[2], "arg: /Name=Rechnung \"4\"");

  fs::remove(m_log);
  // Ten bytes of path and three zeros, so the name read after the first zero is empty.
  const std::string unnamed("/tmp/b.pdf\0\0\0", 13);
  EXPECT_EQ(x.invoke(nullptr, 1, unnamed.data(), 0), 0) << "form 1 names the card client";
  log = Log(2);
  ASSERT_EQ(log.size(), 2u) << "no /Name= for an empty name";
  EXPECT_EQ(log[1], "arg: /tmp/b.pdf");

  // Selector 5 under form 0 becomes command 5, and form 7 leaves the command at -1; both end in
  // the error for an unknown command.
  EXPECT_EQ(static_cast<DWORD>(x.invoke(nullptr, 0, unnamed.data(), 5)), 0xE100FFFCu);
  EXPECT_EQ(static_cast<DWORD>(x.invoke(nullptr, 7, unnamed.data(), 0)), 0xE100FFFCu);
  EXPECT_EQ(x.invoke(nullptr, 1, unnamed.data(), 1), 0) << "form 1 with another selector does nothing";
}

TEST_F(ViewerExtensionTest, MailWithAndWithoutSignatureAndTheArchiveBridge) {
  const Extension& x = TheExtension();
  // Neither target is registered yet. The mail command reports that as -1, the archive command as
  // 0.
  const std::string data("/nowhere\0\0\0", 11);
  EXPECT_EQ(x.invoke(nullptr, 0, data.data(), 0), -1) << "no mail object";
  EXPECT_EQ(x.invoke(nullptr, 0, data.data(), 2), 0) << "no bridge";

  ASSERT_EQ(CoInitialize(nullptr) >= 0, true);
  ASSERT_EQ(platform::RegisterInprocServer(kMailFixtureClass, "Quillbox.SendMail",
                                           QEM_OUTSIDE_TARGETS_FIXTURE, "mail fixture"),
            S_OK);
  ASSERT_EQ(platform::RegisterInprocServer(kBridgeClass, "qemViewXvb.qemViewXelo",
                                           QEM_OUTSIDE_TARGETS_FIXTURE, "bridge fixture"),
            S_OK);
  const std::string document = qem::testing::TempPath("mailed.pdf");
  std::ofstream(document) << "pdf";
  // No signature may lie beside the document yet, or the first mail would carry a second file.
  fs::remove(document + ".p7s");
  const std::string block = document + std::string("\0\0\0", 3);
  // A handle that is not null must arrive as a number other than 0, logged as 1. It is never used
  // as a window.
  EXPECT_EQ(x.invoke(reinterpret_cast<HWND>(0x10), 0, block.data(), 0), 0);
  std::vector<std::string> log = Log(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "mail add " + document + "|" + document);
  EXPECT_EQ(log[1], "mail send 1|0");

  fs::remove(m_log);
  // Its mere existence makes the extension add a second file, so the log grows from two lines to
  // three.
  std::ofstream(document + ".p7s") << "sig";
  EXPECT_EQ(x.invoke(nullptr, 0, block.data(), 0), 0);
  log = Log(3);
  ASSERT_EQ(log.size(), 3u) << "the signature beside it is mailed too";
  EXPECT_EQ(log[1], "mail add " + document + ".p7s|" + document + ".p7s");

  fs::remove(m_log);
  setenv("QEM_TEST_ARCHIVE_RESULT", "0x21000007", 1);
  EXPECT_EQ(static_cast<DWORD>(x.invoke(nullptr, 2, block.data(), 0)), 0x21000007u);
  log = Log(1);
  ASSERT_EQ(log.size(), 1u);
  // The second part is the value the extension presets before the call, 0x21000001, in decimal:
  // 553648129.
  EXPECT_EQ(log[0], "archive " + document + "|" + std::to_string(static_cast<LONG>(0x21000001u)));
  unsetenv("QEM_TEST_ARCHIVE_RESULT");
  // TearDown deletes the name keys alone, so the class registrations are withdrawn here.
  platform::UnregisterServer(kMailFixtureClass, "Quillbox.SendMail");
  platform::UnregisterServer(kBridgeClass, "qemViewXvb.qemViewXelo");
}

}  // namespace
