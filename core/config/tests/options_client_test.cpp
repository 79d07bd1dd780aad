// The options client in file mode (the registry script) and server mode (the test object).
#include "core/config/options_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "core/config/tests/options_test_env.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/guid.h"
#include "platform/os/folders.h"
#include "platform/os/path.h"
#include "platform/os/registry.h"

using options_test::Mode;
using options_test::OptionsTest;
using options_test::ServerSettings;

namespace {

constexpr DWORD kNoState = 0xFFFFFFFFu;  // state -1: no options object

class OptionsModeTest : public OptionsTest, public testing::WithParamInterface<Mode> {
 protected:
  bool File() const { return GetParam() == Mode::File; }
};

// Runs body on a new thread, inside an apartment of its own when asked.
template <class F>
void OnThread(bool withCom, F&& body) {
  std::thread thread([&] {
    if (withCom) {
      ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    body();
    if (withCom) CoUninitialize();
  });
  thread.join();
}

std::string TempFolder() {
  char buffer[1024] = {};
  GetTempPathA(sizeof buffer, buffer);
  return buffer;
}

}  // namespace

TEST(OptionsInterface, ClassIdsMatchTheirTexts) {
  const char16_t* const kTexts[] = {
      u"{0DD9DD30-AF19-496B-85D1-670060C8BA3E}", u"{5BF2646B-015A-4A87-B2AC-B38CA44AD442}",
      u"{6D6D7787-15B5-4ABE-B2EA-A588788AABBE}", u"{266EB9BC-44F0-4A58-96EF-E5A15BEB1550}",
      u"{09BA122A-D368-4AC6-B545-375AC4ACEF81}", u"{80C73E85-CCBB-4C5F-8B0C-C9056ED3A30E}"};
  for (int i = 0; i < qem::options::kServerClassCount; ++i) {
    GUID clsid{}, iid{};
    ASSERT_EQ(CLSIDFromString(kTexts[2 * i], &clsid), S_OK);
    ASSERT_EQ(CLSIDFromString(kTexts[2 * i + 1], &iid), S_OK);
    EXPECT_TRUE(clsid == qem::options::kServerClasses[i].clsid) << i;
    EXPECT_TRUE(iid == qem::options::kServerClasses[i].iid) << i;
  }
  EXPECT_TRUE(CLSID_qemOptions == qem::options::kServerClasses[0].clsid);
}

TEST_P(OptionsModeTest, Numbers) {
  auto client = Connected(GetParam());
  struct Case {
    const char* name;
    DWORD id;
    DWORD fileRc, fileValue, serverRc, serverValue;
  };
  const Case kCases[] = {
      {"dword:0000002a", 0x2a, QEM_S_OK, 42, QEM_S_OK, 42},
      {"boolean true", 0x10, QEM_S_OK, 1, QEM_S_OK, 0xFFFFFFFFu},  // VARIANT_TRUE as VT_UI4
      {"only a default value", 0x12, 0, 0, QEM_S_OK, 7},
      {"a text", 0x02, QEM_S_OK, 0, QEM_E_MODULE_INCOMPLETE, 0},
      {"missing", 0x99, 0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DWORD value = 12345;
    EXPECT_EQ(client->GetDword(c.id, value), File() ? c.fileRc : c.serverRc);
    EXPECT_EQ(value, File() ? c.fileValue : c.serverValue);
  }
}

TEST_P(OptionsModeTest, Texts) {
  auto client = Connected(GetParam());
  const std::string temp = TempFolder();
  const std::string kEuros = "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac";
  struct Case {
    const char* name;
    DWORD id;
    DWORD fileRc;
    std::string fileText;
    DWORD serverRc;
    std::string serverText;
  };
#ifndef QEM_CONNECTOR_BUILD
  const Case kCases[] = {
      {"plain", 0x02, QEM_S_OK, "deu", QEM_S_OK, "deu"},
      {"installation folder, backslashes folded", 0x30, QEM_S_OK, m_library + "Data\\CRLs\\",
       QEM_S_OK, "%INSTALLDIR%Data\\CRLs\\"},
      {"both placeholders: only %INSTALLDIR%", 0x40, QEM_S_OK, "%TEMP%x" + m_library + "y",
       QEM_S_OK, "%TEMP%x%INSTALLDIR%y"},
      {"temporary folder", 0x41, QEM_S_OK, temp + "logs", QEM_S_OK, "%TEMP%logs"},
      {"empty", 0x42, 0, "", QEM_S_OK, ""},
      {"backslashes folded", 0x43, QEM_S_OK, "Data\\CRLs\\", QEM_S_OK, "Data\\CRLs\\"},
      {"three bytes a character", 0x44, QEM_S_OK, kEuros, QEM_S_OK, kEuros},
      {"a number", 0x2a, QEM_S_OK, "dword:0000002a", QEM_E_MODULE_INCOMPLETE, ""},
      {"missing", 0x99, 0, "", 0, ""},
  };
#else
  const Case kCases[] = {
      {"plain", 0x02, QEM_S_OK, "deu", QEM_S_OK, "deu"},
      {"revocation lists: the temporary folder", 0x30, static_cast<DWORD>(temp.size()),
       temp + "qemData/CRLs/", QEM_S_OK, "%INSTALLDIR%Data\\CRLs\\"},
      {"placeholders stay", 0x40, QEM_S_OK, "%TEMP%x%INSTALLDIR%y", QEM_S_OK,
       "%TEMP%x%INSTALLDIR%y"},
      {"temporary folder stays", 0x41, QEM_S_OK, "%TEMP%logs", QEM_S_OK, "%TEMP%logs"},
      {"empty", 0x42, 0, "", QEM_S_OK, ""},
      {"backslashes as written", 0x43, QEM_S_OK, "Data\\\\CRLs\\\\", QEM_S_OK, "Data\\CRLs\\"},
      {"three bytes a character", 0x44, QEM_S_OK, kEuros, QEM_S_OK, kEuros},
      {"a number", 0x2a, QEM_S_OK, "dword:0000002a", QEM_E_MODULE_INCOMPLETE, ""},
      {"missing", 0x99, 0, "", 0, ""},
  };
#endif
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemString text("stale");
    EXPECT_EQ(client->GetString(c.id, text), File() ? c.fileRc : c.serverRc);
    EXPECT_STREQ(text.GetText(), (File() ? c.fileText : c.serverText).c_str());
  }
}

TEST_P(OptionsModeTest, WritesReachTheObjectOnly) {
  auto client = Connected(GetParam());
  DWORD value = 0;
  if (File()) {
    EXPECT_EQ(client->SetOption(0x2a, 7), 0u);
    EXPECT_EQ(client->GetDword(0x2a, value), QEM_S_OK);
    EXPECT_EQ(value, 42u);
#ifndef QEM_CONNECTOR_BUILD
    EXPECT_EQ(client->SetBool(0x11, true), 0u);
    EXPECT_EQ(client->SetString(0x02, "eng"), 0u);
    EXPECT_EQ(client->LoadOptions(), 0u);
    EXPECT_EQ(client->SaveOptions(), 0u);
#endif
    return;
  }
  EXPECT_EQ(client->SetOption(0x2a, 0x80000001u), QEM_S_OK);  // travels as a negative VT_I4
  EXPECT_EQ(client->GetDword(0x2a, value), QEM_S_OK);
  EXPECT_EQ(value, 0x80000001u);
  EXPECT_EQ(client->SetOption(0x2a, 7), QEM_S_OK);
  EXPECT_EQ(client->GetDword(0x2a, value), QEM_S_OK);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(client->SetOption(0x99, 7), 0u);  // unknown to the object
#ifndef QEM_CONNECTOR_BUILD
  EXPECT_EQ(client->SetString(0x2a, "no number"), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(client->SetBool(0x11, true), QEM_S_OK);
  EXPECT_EQ(client->SetString(0x02, "eng"), QEM_S_OK);
  bool flag = false;
  CqemString text;
  EXPECT_EQ(client->GetBool(0x11, flag), QEM_S_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(client->GetString(0x02, text), QEM_S_OK);
  EXPECT_STREQ(text.GetText(), "eng");

  // Saved as the user's own values; reloading drops what was not saved.
  EXPECT_EQ(client->SaveOptions(), QEM_S_OK);
  char saved[16] = {};
  DWORD size = sizeof saved;
  EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "SOFTWARE\\Quillbox\\Options", "0x00000002",
                         RRF_RT_REG_SZ, nullptr, saved, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(saved, "eng");
  EXPECT_EQ(client->SetOption(0x12, 99), QEM_S_OK);
  EXPECT_EQ(client->LoadOptions(), QEM_S_OK);
  EXPECT_EQ(client->GetDword(0x12, value), QEM_S_OK);
  EXPECT_EQ(value, 7u);

  EXPECT_EQ(client->SetString(0x02, nullptr), QEM_S_OK);  // a null BSTR is the empty text
  EXPECT_EQ(client->GetString(0x02, text), QEM_S_OK);
  EXPECT_STREQ(text.GetText(), "");
#endif
}

INSTANTIATE_TEST_SUITE_P(Modes, OptionsModeTest, testing::Values(Mode::File, Mode::Server),
                         options_test::ModeName);

// ---------------------------------------------------------------- server mode failures

TEST_F(OptionsTest, UnusableObjectsAnswerZero) {
  struct Case {
    const char* name;
    bool registered;
    ServerSettings settings;
    DWORD state;
  };
  using Answer = ServerSettings::AdministratorAnswer;
  const Case kCases[] = {
      {"no options object", false, {}, kNoState},
      {"option -1 answers a text", true, options_test::Answering(Answer::Text),
       QEM_E_MODULE_INCOMPLETE},
      {"option -1 unknown", true, options_test::Answering(Answer::Refused), 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_server.reset();
    Prepared(Mode::Server, c.settings);
    if (!c.registered) m_server.reset();
    CqemOptionsClient client(Places());
    EXPECT_EQ(client.Connect(), c.state);
    DWORD value = 1;
    CqemString text("stale");
    EXPECT_EQ(client.GetDword(0x2a, value), 0u);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(client.GetString(0x02, text), 0u);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(client.SetOption(0x2a, 1), 0u);
    // Connected once: a later registration changes nothing.
    if (!c.registered) StartServer();
    EXPECT_EQ(client.GetDword(0x2a, value), 0u);
  }
}

TEST_F(OptionsTest, FailedCallsAndOtherThreads) {
  auto client = Connected(Mode::Server, options_test::FailingOn(0x12));
  DWORD value = 1;
  EXPECT_EQ(client->GetDword(0x12, value), QEM_E_EXCEPTION);
  EXPECT_EQ(value, 0u);
#ifndef QEM_CONNECTOR_BUILD
  bool flag = true;
  DWORD usage = 1;
  EXPECT_EQ(client->GetBool(0x12, flag), 0u);  // GetBool alone reports a failed call as 0
  EXPECT_EQ(client->GetBoolAndScope(0x12, flag, usage), QEM_E_EXCEPTION);
#endif
  ASSERT_EQ(m_server->ObjectsMade(), 1);

  struct Case {
    const char* name;
    bool withCom;
    DWORD id;
    DWORD rc;
    DWORD value;
  };
  const Case kCases[] = {
      {"repeated on a fresh object", true, 0x2a, QEM_S_OK, 42},
      {"no apartment for a fresh object", false, 0x2a, QEM_E_EXCEPTION, 0},
      {"the repeat fails", true, 0x12, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int before = m_server->ObjectsMade();
    OnThread(c.withCom, [&] {
      DWORD read = 1;
      EXPECT_EQ(client->GetDword(c.id, read), c.rc);
      EXPECT_EQ(read, c.value);
      EXPECT_EQ(client->SetOption(0x2a, 42), c.withCom ? QEM_S_OK : QEM_E_EXCEPTION);
    });
    EXPECT_EQ(m_server->ObjectsMade() - before, c.withCom ? 2 : 0);  // one per call
    EXPECT_EQ(m_server->ObjectsAlive(), 1);  // fresh objects are released after their call
  }
#ifndef QEM_CONNECTOR_BUILD
  // A scope read asks the fresh object for the usage too.
  OnThread(true, [&] {
    DWORD read = 0, usage = 0;
    EXPECT_EQ(client->GetDwordAndScope(0x51, read, usage), QEM_S_OK);
    EXPECT_EQ(read, 9u);
    EXPECT_EQ(usage, 1u);
  });
#endif
}

TEST_F(OptionsTest, DisconnectConnectsAnew) {
  auto client = Connected(Mode::Server);
  DWORD value = 0;
  EXPECT_EQ(client->GetDword(0x2a, value), QEM_S_OK);
  client->Disconnect();
  EXPECT_EQ(m_server->ObjectsAlive(), 0);
  m_server.reset();
  EXPECT_EQ(client->GetDword(0x2a, value), 0u);  // reconnected: no object now
  EXPECT_EQ(client->Connect(), kNoState);
}

TEST_F(OptionsTest, TheProcessWideClientServesTheInstallation) {
  ImportStore(options_test::StoreScript());
  StartServer();
#ifdef QEM_CONNECTOR_BUILD
  SetInstallDir(platform::InstallDir());  // the connector lies in the installation folder
#endif
  CqemOptionsClient& client = CqemGetOptionsClient();
  EXPECT_EQ(&client, &CqemGetOptionsClient());
  DWORD value = 0;
  EXPECT_EQ(client.GetDword(0x2a, value), QEM_S_OK);
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(m_server->ObjectsAlive(), 1);
  client.Disconnect();
}

#ifndef QEM_CONNECTOR_BUILD
// ---------------------------------------------------------------- kernel build

TEST_P(OptionsModeTest, Booleans) {
  auto client = Connected(GetParam());
  struct Case {
    const char* name;
    DWORD id;
    DWORD fileRc;
    bool fileValue;
    DWORD serverRc;
    bool serverValue;
  };
  const Case kCases[] = {
      {"true", 0x10, QEM_S_OK, true, QEM_S_OK, true},
      {"false", 0x11, QEM_S_OK, false, QEM_S_OK, false},
      {"a number not 0", 0x2a, QEM_S_OK, true, QEM_S_OK, true},
      {"a text", 0x02, QEM_S_OK, false, QEM_E_MODULE_INCOMPLETE, false},
      {"missing", 0x99, 0, false, 0, false},
      {"the file-mode switch", 0x80000000u, QEM_S_OK, true, QEM_S_OK, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bool value = !(File() ? c.fileValue : c.serverValue);
    EXPECT_EQ(client->GetBool(c.id, value), File() ? c.fileRc : c.serverRc);
    EXPECT_EQ(value, File() ? c.fileValue : c.serverValue);
  }
}

TEST_F(OptionsTest, UsageDecidesWhichValueWins) {
  struct Case {
    const char* name;
    DWORD id;
    DWORD adminValue, adminUsage;  // a caller who may change machine values
    DWORD userValue, userUsage;    // one who may not
  };
  const Case kCases[] = {
      {"Admin bit 0: the user value for administrators", 0x51, 9, 1, 5, 0},
      {"User bit 0: the user value for everybody", 0x52, 9, 0, 9, 1},
      {"neither: the machine value", 0x53, 5, 2, 5, 2},
      {"the key's default flags", 0x2a, 42, 4, 42, 8},
  };
  for (const bool administrator : {true, false}) {
    m_server.reset();
    auto client = Connected(Mode::Server, options_test::WithAdministrator(administrator));
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (administrator ? " (administrator)" : " (user)"));
      DWORD value = 0, usage = 0;
      EXPECT_EQ(client->GetDwordAndScope(c.id, value, usage), QEM_S_OK);
      EXPECT_EQ(value, administrator ? c.adminValue : c.userValue);
      EXPECT_EQ(usage, administrator ? c.adminUsage : c.userUsage);
    }
    DWORD value = 1, usage = 1;
    EXPECT_EQ(client->GetDwordAndScope(0x99, value, usage), 0u);
    EXPECT_EQ(usage, 0u);
    CqemString text;
    EXPECT_EQ(client->GetStringAndScope(0x02, text, usage), QEM_S_OK);
    EXPECT_EQ(usage, administrator ? 4u : 8u);
  }

  // File mode knows no usage: the machine value, scope 0.
  CqemOptionsClient file(Places());
  WriteScript(options_test::StoreScript() + options_test::SwitchSection("dword:00000001"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DWORD value = 0, usage = 1;
    bool flag = false;
    EXPECT_EQ(file.GetDwordAndScope(c.id, value, usage), QEM_S_OK);
    EXPECT_EQ(value, c.id == 0x2a ? 42u : 5u);
    EXPECT_EQ(usage, 0u);
    usage = 1;
    EXPECT_EQ(file.GetBoolAndScope(c.id, flag, usage), QEM_S_OK);
    EXPECT_EQ(usage, 0u);
  }
}

TEST_F(OptionsTest, ScriptSwitchAndStartArgument) {
  ImportStore(options_test::StoreScript());
  StartServer();
  struct Case {
    const char* name;
    const char* switchValue;  // null: no script at all
    bool fileMode;
  };
  const Case kCases[] = {
      {"no script", nullptr, false},        {"switch 0", "dword:00000000", false},
      {"switch 1", "dword:00000001", true}, {"switch 16", "dword:00000010", true},
      {"switch empty", "\"\"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::remove((m_library + "qemOptions.reg").c_str());
    if (c.switchValue) WriteScript(options_test::SwitchSection(c.switchValue));
    CqemOptionsClient client(Places());
    bool fileMode = !c.fileMode;
    EXPECT_EQ(client.GetBool(0x80000000u, fileMode), QEM_S_OK);
    EXPECT_EQ(fileMode, c.fileMode);

    // The kernel's start argument decides, not the script; only the first connection counts.
    for (const LONG mode : {-1, 0}) {
      CqemOptionsClient started(Places());
      EXPECT_EQ(started.ConnectWithMode(mode), QEM_S_OK);
      EXPECT_EQ(started.ConnectWithMode(mode < 0 ? 0 : -1), QEM_S_OK);
      EXPECT_EQ(started.GetBool(0x80000000u, fileMode), QEM_S_OK);
      EXPECT_EQ(fileMode, mode < 0);
    }
  }
}

TEST_F(OptionsTest, ProgIdNamesTheClass) {
  StartServer();
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Quillbox.OptionsO", &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_qemOptions);
}

#else
// ---------------------------------------------------------------- connector build

TEST_F(OptionsTest, InstallationFolderDecidesTheMode) {
  WriteScript(options_test::StoreScript());
  ImportStore(options_test::StoreScript());
  StartServer();
  struct Case {
    const char* name;
    std::string installDir;  // empty: no value
    bool fileMode;
  };
  const Case kCases[] = {
      {"no installation folder", "", true},
      {"the library's folder", m_library, false},
      {"without the final separator", m_library.substr(0, m_library.size() - 1), false},
      {"another spelling of it", m_root + "app/../lib", false},
      {"another folder", m_root + "app/", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE,
                   "Software\\Quillbox");  // InstallDir goes, the store comes back
    ImportStore(options_test::StoreScript());
    if (!c.installDir.empty()) SetInstallDir(c.installDir);
    CqemOptionsClient client(Places());
    EXPECT_EQ(client.Connect(), QEM_S_OK);
    DWORD value = 0;  // only the object has a value for 0x12
    EXPECT_EQ(client.GetDword(0x12, value), c.fileMode ? 0u : QEM_S_OK);
    EXPECT_EQ(value, c.fileMode ? 0u : 7u);
  }
}

TEST_F(OptionsTest, PerJobClientsTryTheAlternatives) {
  WriteScript(options_test::StoreScript());
  ImportStore(options_test::StoreScript());
  const int kAlternatives = 1;
  struct Case {
    const char* name;
    const char* program;
    int serverClass;  // -1: none registered
    const void* alternatives;
    DWORD state;
    DWORD rc;
    DWORD value;  // of 0x12
  };
  const Case kCases[] = {
      {"the manager reads the script", "qemSEMm", 0, nullptr, QEM_S_OK, 0, 0},
      {"in any case", "QEMSEMM", 0, &kAlternatives, QEM_S_OK, 0, 0},
      {"the options object", "program", 0, nullptr, QEM_S_OK, QEM_S_OK, 7},
      {"no alternatives asked for", "program", 1, nullptr, kNoState, 0, 0},
      {"the second class", "program", 1, &kAlternatives, QEM_S_OK, QEM_S_OK, 7},
      {"the third class", "program", 2, &kAlternatives, QEM_S_OK, QEM_S_OK, 7},
      {"none of them", "program", -1, &kAlternatives, QEM_E_MODULE_INCOMPLETE, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_server.reset();
    if (c.serverClass >= 0) StartServer(options_test::ServingClass(c.serverClass));
    CqemOptionsClient client(Places(c.program));
    EXPECT_EQ(client.ConnectWithAlternatives(c.alternatives), c.state);
    EXPECT_EQ(client.ConnectWithAlternatives(nullptr), c.state);  // connects once
    DWORD value = 1;
    EXPECT_EQ(client.GetDword(0x12, value), c.rc);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(client.SetOption(0x2a, 8), c.rc == QEM_S_OK ? QEM_S_OK : 0u);
  }
}
#endif
