// No secret in a log, a trace or a temporary file: each road that takes a secret runs with a
// distinctive one, then every file the run wrote (below the test's installation, user and
// temporary folders, and the staged installation) and what went to standard output and error
// are searched for the secret, its UTF-16 form and its Base64 (alone, and as "user:secret" as
// Basic authentication sends it). Files the test itself wrote before the run (the settings
// that hold a password by design) are not the run's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config/options_client.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/dialogs/pin_dialog.h"
#include "kernel/pin/card_pin.h"
#include "kernel/testing/card_pin_fixture.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "modules/timestamp/tests/tsp_test_env.h"
#include "modules/token/tests/soft_token_support.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "tender/signer/lib/certdlg/soft_key_settings.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/http_proxy_server.h"
#include "testing/pki/test_pki.h"
#include "testing/tsa_server.h"

namespace {

namespace fs = std::filesystem;
using namespace tsp_test;

constexpr LONG kGetTsp = 0x2012;
constexpr DWORD kUrl = 0x80000080u, kInput = 0x800010C0u;

// The forms in which a secret could be written down.
std::vector<std::pair<std::string, std::string>> Forms(const std::string& secret, const std::string& user) {
  const QByteArray text = QByteArray::fromStdString(secret);
  std::string utf16;
  for (char c : secret) utf16 += std::string{c, '\0'};
  std::vector<std::pair<std::string, std::string>> forms = {
      {"the secret", secret},
      {"its UTF-16 form", utf16},
      {"its Base64", text.toBase64().toStdString()},
  };
  if (!user.empty())
    forms.emplace_back("user:secret in Base64", QByteArray::fromStdString(user + ":" + secret).toBase64().toStdString());
  return forms;
}

using Stamps = std::map<fs::path, fs::file_time_type>;

void Stamp(const fs::path& folder, Stamps& stamps) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored)) stamps[it->path()] = it->last_write_time(ignored);
  }
}

// Where a run may write: the test program's folders (root, user configuration, runtime,
// temporary), the staged installation, and the temporary folders at their top.
Stamps Snapshot() {
  Stamps stamps;
  Stamp(std::getenv("QEM_TEST_TMP"), stamps);
  Stamp(std::getenv("QEM_STAGE_DIR"), stamps);
  for (const fs::path& temporary : {fs::path("/tmp"), fs::temp_directory_path()}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(temporary, error)) {
      std::error_code ignored;
      if (entry.is_regular_file(ignored)) stamps[entry.path()] = entry.last_write_time(ignored);
    }
  }
  return stamps;
}

// A road: prepare lays what it is given beforehand (settings that hold the secret by design,
// a peer that wants it) and answers the run itself, which must get through. A run that takes
// its standard error itself (the message boxes' log) answers it; others answer nothing.
using RoadRun = std::function<std::string()>;
struct Road {
  const char* name;
  std::string secret;
  std::string user;  // sent with the secret by Basic authentication
  std::function<RoadRun(const std::string& secret)> prepare;
  bool takesStderr = false;
};

// Runs the road, then searches what it wrote and printed.
void RunAndSearch(const Road& road) {
  SCOPED_TRACE(road.name);
  const RoadRun run = road.prepare(road.secret);
  if (::testing::Test::HasFatalFailure()) return;
  const Stamps before = Snapshot();
  ::testing::internal::CaptureStdout();
  if (!road.takesStderr) ::testing::internal::CaptureStderr();
  const std::string taken = run();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = road.takesStderr ? taken : ::testing::internal::GetCapturedStderr();
  // The road's own failures went to the captured output too.
  if (::testing::Test::HasFailure()) std::fwrite(out.data(), 1, out.size(), stdout);
  if (::testing::Test::HasFatalFailure()) return;
  std::vector<fs::path> written;
  for (const auto& [path, time] : Snapshot()) {
    const auto it = before.find(path);
    if (it == before.end() || it->second != time) written.push_back(path);
  }
  for (const auto& [form, bytes] : Forms(road.secret, road.user)) {
    EXPECT_EQ(out.find(bytes), std::string::npos) << form << " on standard output:\n" << out;
    EXPECT_EQ(err.find(bytes), std::string::npos) << form << " on standard error:\n" << err;
    for (const fs::path& path : written)
      EXPECT_EQ(qem::testing::ReadFileOrEmpty(path).find(bytes), std::string::npos) << form << " in " << path;
  }
}

class SecretTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    SetUserProxy("");
    // The logs that are off by default switched on, into the test's folder.
    setenv("QEM_MODULE_LOG", qem::testing::TempPath("secret-module.log").c_str(), 1);
    setenv("QEM_TOKEN_LOG", qem::testing::TempPath("secret-token.log").c_str(), 1);
    CqemKernelLog().SetFileName(qem::testing::TempPath("secret-kernel.log").c_str());
  }
  void TearDown() override {
    unsetenv("QEM_MODULE_LOG");
    unsetenv("QEM_TOKEN_LOG");
    CqemKernelLog().SetFileName(nullptr);
    SetUserProxy("");
    platform::ui::DialogScript::Deactivate();
  }
};

// The kernel's PIN dialog answered by the dialog script.
RoadRun KernelPinDialog(const std::string& secret) {
  std::shared_ptr<CqemOptionsClient> options = FileOptions({{0x22, "dword:00000000"}}, "secret-pin");
  return [options, secret] {
    CqemPinEntry entry;
    entry.m_lMinLength = 6;
    entry.m_lMaxLength = 12;
    CqemPinDialog dialog(nullptr, nullptr, options.get());
    dialog.m_pPinEntry = &entry;
    platform::ui::DialogStep step;
    step.entries = {{"234", secret}};
    platform::ui::DialogScript::Activate(platform::ui::DialogScript({step}));
    EXPECT_EQ(dialog.DoModal(), kDialogOk);
    CqemString typed;
    dialog.TakeResult(typed);
    EXPECT_EQ(std::string(typed.GetText()), secret);
    return std::string();
  };
}

// The soft token opened with no PIN configured: its PIN typed into the token's own prompt.
RoadRun SoftTokenPin(const std::string& secret) {
  auto copy = std::make_shared<softtoken_test::ModuleCopy>("qem0pfx", "secret_pfx");
  const fs::path p12 = copy->Folder() / "Data" / "token.p12";
  const auto made = qem::testing::RunCommand(
      {"openssl", "pkcs12", "-export", "-name", "Erika Mustermann", "-inkey",
       qem::testing::PkiFile(qem::testing::kSignerKey), "-in", qem::testing::PkiFile(qem::testing::kSignerCert),
       "-certfile", qem::testing::PkiFile(qem::testing::kRsaChain), "-passout", "pass:" + secret, "-out",
       p12.string()});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  std::ofstream(copy->Folder() / "qem0pfx.ini") << "[qem0pfx.dll]\nName=" << p12.string() << "\nPIN=\n";
  auto window = std::make_shared<softtoken_test::MessageWindow>();
  return [copy, window, secret] {
    platform::ui::DialogScript::Activate(
        platform::ui::DialogScript({platform::ui::DialogStep{"dialog1000", {{"IDC_PIN", secret}}, "IDOK"}}));
    copy->Load(window->Handle());
    EXPECT_EQ(copy->Do(0x4102), static_cast<LONG>(QEM_S_OK)) << "opened with the typed PIN";
    EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
    EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u) << "the prompt was shown";
    return std::string();
  };
}

// A time stamp from a TSA that wants Basic authentication, its password in the TSA's section.
RoadRun TsaBasicPassword(const std::string& secret) {
  auto tsa = std::make_shared<qem::testing::TsaServer>();
  auto inst = std::make_shared<Installation>(
      "secret_basic", std::vector<std::string>{"qem4TSPup.so"},
      "[" + tsa->url() + "]\nDigestAlgorithm=SHA256\nUsername=anna\nPassword=" + secret + "\n");
  return [tsa, inst, secret] {
    inst->Bind("qem4TSPup.so");
    const JobRun run =
        RunJob(inst->module, kGetTsp, {{kUrl, Text(tsa->url())}, {kInput, ByteArray(std::string(32, '\7'))}});
    EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
    EXPECT_EQ(tsa->requests().size(), 1u);
    if (!tsa->requests().empty()) {
      EXPECT_EQ(tsa->requests()[0].authorization,
                "Basic " + QByteArray::fromStdString("anna:" + secret).toBase64().toStdString());
    }
    return std::string();
  };
}

// A time stamp behind a proxy that wants credentials: typed into the proxy dialog (1000).
RoadRun ProxyPassword(const std::string& secret) {
  auto proxy = std::make_shared<qem::testing::HttpProxyServer>(
      qem::testing::HttpProxyOptions{qem::testing::HttpProxyOptions::Mode::Forward, "proxyuser", secret});
  auto tsa = std::make_shared<qem::testing::TsaServer>();
  SetUserProxy(proxy->address());
  auto inst = std::make_shared<Installation>("secret_proxy", std::vector<std::string>{"qem4TSP.so"},
                                             "[" + tsa->url() + "]\nDigestAlgorithm=SHA256\n");
  return [proxy, tsa, inst, secret] {
    inst->Bind("qem4TSP.so");
    platform::ui::DialogStep step;
    step.match = "Proxy-Authentifikation";
    step.entries = {{"1020", "proxyuser"}, {"1022", secret}};
    platform::ui::DialogScript::Activate(platform::ui::DialogScript({step}));
    const JobRun run =
        RunJob(inst->module, kGetTsp, {{kUrl, Text(tsa->url())}, {kInput, ByteArray(std::string(32, '\1'))}});
    EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
    EXPECT_GE(proxy->challenge_count(), 1);
    return std::string();
  };
}

// The tendering side's soft key: its PKCS#12 image and password lie in the settings (by
// design); the run reads the key from them.
RoadRun SoftKeyPassword(const std::string& secret) {
  const std::string p12 = qem::testing::TempPath("secret_soft_key.p12");
  const auto made = qem::testing::RunCommand(
      {"openssl", "pkcs12", "-export", "-legacy", "-inkey", qem::testing::PkiFile(qem::testing::kSignerKey), "-in",
       qem::testing::PkiFile(qem::testing::kSignerCert), "-passout", "pass:" + secret, "-out", p12});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  const QString hex = QString::fromLatin1(QByteArray::fromStdString(qem::testing::ReadWholeFile(p12)).toHex());
  fs::remove(p12);
  const tenmark::VSettings settings("pelmoware", "ten-mark", 1);
  EXPECT_TRUE(settings.writeEntry(tenmark::kSoftKeySetting, hex));
  EXPECT_TRUE(settings.writeEntry(tenmark::kSoftKeyPasswordSetting, QString::fromStdString(secret)));
  return [] {
    tenmark::SoftKey key;
    int error = -1;
    EXPECT_TRUE(tenmark::readSoftKeyFromSettings(key, tenmark::VSettings("pelmoware", "ten-mark", 1), &error));
    EXPECT_NE(key.certificate().object, nullptr);
    return std::string();
  };
}

TEST_F(SecretTrace, NoRoadWritesItsSecretDown) {
  const Road roads[] = {
      {"a PIN typed into the kernel's PIN dialog", "90817263", "", KernelPinDialog},
      {"the soft-token PIN typed into its prompt", "83150926", "", SoftTokenPin},
      {"the password of the TSA's Basic authentication", "Tsa-Pw-7f3Qx9", "anna", TsaBasicPassword},
      {"the proxy password typed into its dialog", "Proxy-Pw-4kZr8", "proxyuser", ProxyPassword},
      {"the PKCS#12 password of the tendering side's soft key", "P12-Pw-2mWq5", "", SoftKeyPassword},
  };
  for (const Road& road : roads) RunAndSearch(road);
}

// A PIN change on the simulated card, the old and the new PIN typed into the kernel's PIN
// prompt; the kernel's log is on (the fixture's).
using SecretTraceOnCard = kernel_test::CardPinTest;

TEST_F(SecretTraceOnCard, APinChangeWritesNeitherPinDown) {
  CqemPinEntry* pin = AddPin("GLOBAL0;", "5", "globale PIN");
  const std::string oldPin = "654321", newPin = "591274";
  for (const auto& [name, secret] : {std::pair{"the old PIN", oldPin}, std::pair{"the new PIN", newPin}})
    RunAndSearch({name, secret, "", [&](const std::string&) -> RoadRun {
                    return [&] {
                      // Changed, then back, so each round finds the card as the last left it.
                      kernel_test::Prompts().answers = {oldPin, newPin, newPin, newPin, oldPin, oldPin};
                      CqemCardPin op;
                      DWORD there = 0, back = 0;
                      const std::string shown = WithBoxes(
                          [&] {
                            there = op.ChangePin(nullptr, m_cardEntry.get(), pin);
                            back = op.ChangePin(nullptr, m_cardEntry.get(), pin);
                          },
                          {"IDOK", "IDOK"});
                      EXPECT_EQ(there, 0x21000001u) << shown;
                      EXPECT_EQ(back, 0x21000001u) << shown;
                      EXPECT_EQ(Sent("ChangeReferenceData").size(), 2u);
                      m_engine->ClearLog();
                      return shown;
                    };
                  }, true});
}

}  // namespace
