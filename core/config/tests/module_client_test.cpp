// CqemModuleClient against real plug-in modules that note every call and answer as front
// modules do.
#include "core/config/module_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// The fixture module refuses to open this job with QEM_E_NOT_SUPPORTED, and refuses the item below
// with QEM_E_INVALID_PARAMETER.
constexpr LONG kRefusedJob = 0x7FFF0000;
constexpr LONG kRefusedItem = 0x7FFF0001;
// The number has its top bit set and does not fit a positive LONG; the cast keeps the bits. The
// fixture finds the answer in a file named by the hex digits, 80000110.der.
constexpr LONG kAnswerItem = static_cast<LONG>(0x80000110u);

std::string Fixture(const std::string& file) {
  return std::string(QEM_CONFIG_FIXTURES) + "/" + file;
}

// Built from pointer and length, so zero bytes inside the value survive the comparison.
std::string Bytes(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

// EXPECT is used because ASSERT compiles only in functions that return void.
CqemString String(const std::string& bytes) {
  CqemString s;
  EXPECT_EQ(s.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  return s;
}

// Tests talk to the plug-in module through two paths in the environment: a log to which it adds a
// line for each call, and a folder from which it takes its answers. SetUp sets both before a test
// loads a module.
class ModuleClient : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path tmp = qem::testing::TestTempDir();
    m_log = tmp / "module_client_calls.log";
    m_answers = tmp / "module_client_answers";
    // A log left by an earlier test would turn up in the first Calls() of this one.
    fs::remove(m_log);
    fs::create_directories(m_answers);
    setenv("QEM_FIXTURE_LOG", m_log.c_str(), 1);
    setenv("QEM_FIXTURE_ANSWERS", m_answers.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QEM_FIXTURE_LOG");
    unsetenv("QEM_FIXTURE_ANSWERS");
    fs::remove_all(m_answers);
  }

  // The calls noted since the last look.
  std::string Calls() {
    std::string text = qem::testing::ReadFileOrEmpty(m_log);  // no file: nothing was called
    // Removing the log after reading it is what limits the next look to new calls.
    fs::remove(m_log);
    return text;
  }

  void Load(CqemModule& module, const char* file) {
    ASSERT_EQ(module.Load(Fixture(file).c_str()), QEM_S_OK) << file;
  }

  fs::path m_log;
  fs::path m_answers;
};

// Six items are sent, and the fixture's DoJob stores 0x21000000 plus their number, hence
// 0x21000006. The log then shows the type in which each value reached the module.
TEST_F(ModuleClient, RecordsTheDataItemsInOrder) {
  CqemModule module;
  Load(module, "qemtestjobs.so");
  CqemModuleClient client;
  ASSERT_EQ(client.Attach(&module), QEM_S_OK);

  LONG job = 0;
  ASSERT_EQ(client.SetJob(0x2021, &job, 0x10), QEM_S_OK);
  EXPECT_NE(job, 0);
  // The zero byte in front and the 0xFF at the end show in the log as 0001ff only if the length is
  // kept and the bytes are treated as unsigned.
  const CqemString bytes = String(std::string("\x00\x01\xFF", 3));
  const CqemString text("held text");
  // The kind decides what the pointer has to be: kValueText goes with a zero-terminated char
  // string, kValueBytes and 3 with a CqemString, which 3 sends as text.
  EXPECT_EQ(client.SetData(job, 0x10,
                           "Gr\xC3\xBC\xC3\x9F"
                           "e",
                           CqemModuleClient::kValueText, 0),
            QEM_S_OK);
  EXPECT_EQ(client.SetData(job, 0x20, &bytes, CqemModuleClient::kValueBytes, 4), QEM_S_OK);
  EXPECT_EQ(client.SetData(job, 0x30, &text, 3, 0), QEM_S_OK);
  EXPECT_EQ(client.SetNumber(job, static_cast<LONG>(0x80000400u), -4, 0), QEM_S_OK);
  // A null value is still sent, as an empty text or an empty byte array, and counts as an item.
  EXPECT_EQ(client.SetData(job, 0x50, nullptr, CqemModuleClient::kValueText, 0), QEM_S_OK);
  EXPECT_EQ(client.SetData(job, 0x60, nullptr, CqemModuleClient::kValueBytes, 0), QEM_S_OK);
  EXPECT_EQ(client.DoJob(job), 0x21000006u) << "the result the module stored, not its status";
  EXPECT_EQ(client.CloseJob(job), QEM_S_OK);
  EXPECT_EQ(Calls(),
            "qemtestjobs SetJob 0x2021 flags 0x10\n"
            "qemtestjobs SetData 0x00000010 flags 0x0 bstr Gr\xC3\xBC\xC3\x9F"
            "e\n"
            "qemtestjobs SetData 0x00000020 flags 0x4 bytes 0001ff\n"
            "qemtestjobs SetData 0x00000030 flags 0x0 bstr held text\n"
            "qemtestjobs SetData 0x80000400 flags 0x0 i4 -4\n"
            "qemtestjobs SetData 0x00000050 flags 0x0 bstr \n"
            "qemtestjobs SetData 0x00000060 flags 0x0 bytes \n"
            "qemtestjobs DoJob flags 0x0 empty\n"
            "qemtestjobs CloseJob flags 0x0\n");
}

// The two fixture modules serve the same answer file in different forms: qemtestjobs.so as a byte
// array, qemtestjobs64.so as base64 text in a BSTR.
TEST_F(ModuleClient, BstrAndByteArrayAnswersGiveTheSameBytes) {
  // Every byte value, so a conversion that drops zero bytes or sign-extends shows.
  std::string answer;
  for (int i = 0; i < 256; ++i) answer += static_cast<char>(i);
  std::ofstream(m_answers / "80000110.der", std::ios::binary) << answer;

  CqemModule bytesModule, textModule;
  Load(bytesModule, "qemtestjobs.so");
  Load(textModule, "qemtestjobs64.so");
  CqemModuleClient bytesClient, textClient;
  bytesClient.Attach(&bytesModule);
  textClient.Attach(&textModule);
  LONG bytesJob = 0, textJob = 0;
  ASSERT_EQ(bytesClient.SetJob(0x2021, &bytesJob, 0), QEM_S_OK);
  ASSERT_EQ(textClient.SetJob(0x2021, &textJob, 0), QEM_S_OK);

  CqemString fromBytes, fromText, base64;
  EXPECT_EQ(bytesClient.GetData(bytesJob, kAnswerItem, fromBytes, 0), QEM_S_OK);
  // Flag bit 0 asks for the base64 text to be decoded. The byte array above needs no flag.
  EXPECT_EQ(textClient.GetData(textJob, kAnswerItem, fromText, 1), QEM_S_OK);
  EXPECT_EQ(Bytes(fromBytes), answer);
  EXPECT_EQ(Bytes(fromText), answer) << "the BSTR's base64 lines decoded";
  EXPECT_EQ(textClient.GetData(textJob, kAnswerItem, base64, 0), QEM_S_OK);
  // The module breaks its base64 after 64 characters, which is 48 bytes of the answer, so a
  // decoder has to step over line ends.
  EXPECT_EQ(base64.Find("\r\n"), 64) << "without bit 0 the text stays as the module sent it";

  // The same text as BSTR and as bytes: a UTF-8 text comes back as the bytes it was.
  const std::string umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC";
  const CqemString umlautBytes = String(umlauts);
  // The fixture gives back items that were set in the same job, so a value can be sent in one form
  // and read again. The text holds characters of two and three UTF-8 bytes.
  ASSERT_EQ(bytesClient.SetData(bytesJob, 1, umlauts.c_str(), CqemModuleClient::kValueText, 0),
            QEM_S_OK);
  ASSERT_EQ(bytesClient.SetData(bytesJob, 2, &umlautBytes, CqemModuleClient::kValueBytes, 0),
            QEM_S_OK);
  CqemString asText, asBytes;
  EXPECT_EQ(bytesClient.GetData(bytesJob, 1, asText, 0), QEM_S_OK);
  EXPECT_EQ(bytesClient.GetData(bytesJob, 2, asBytes, 0), QEM_S_OK);
  EXPECT_EQ(Bytes(asText), umlauts);
  EXPECT_EQ(Bytes(asBytes), umlauts);

  EXPECT_EQ(bytesClient.CloseJob(bytesJob), QEM_S_OK);
  EXPECT_EQ(textClient.CloseJob(textJob), QEM_S_OK);
}

TEST_F(ModuleClient, FailuresComeBackAsTheModuleAnswersThem) {
  CqemModule module;
  Load(module, "qemtestjobs.so");
  CqemModuleClient client;
  client.Attach(&module);

  // The start value is not 0, so the check below proves that SetJob wrote to it.
  LONG job = 12345;
  EXPECT_EQ(client.SetJob(kRefusedJob, &job, 0), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(job, 0) << "a refused job leaves no handle";
  ASSERT_EQ(client.SetJob(7, &job, 0), QEM_S_OK);
  const CqemString value("v");
  EXPECT_EQ(client.SetData(job, kRefusedItem, &value, 3, 0), QEM_E_INVALID_PARAMETER);

  // Answers that are no text and no bytes, and items the module does not know.
  ASSERT_EQ(client.SetNumber(job, 9, 99, 0), QEM_S_OK);
  // Item 9 holds a number, which is neither text nor bytes and gives QEM_E_EXCEPTION; item 10 was
  // never set and gives the module's own refusal. Neither may touch the output string.
  CqemString text("unchanged");
  EXPECT_EQ(client.GetData(job, 9, text, 0), QEM_E_EXCEPTION);
  EXPECT_EQ(client.GetData(job, 10, text, 0), QEM_E_NOT_SUPPORTED);
  EXPECT_STREQ(text.GetText(), "unchanged");

  EXPECT_EQ(client.CloseJob(job), QEM_S_OK);
  // The handle ends with the first close; later calls with it are answered with an error.
  EXPECT_EQ(client.CloseJob(job), QEM_E_BAD_HANDLE);
  EXPECT_EQ(client.DoJob(job), QEM_E_BAD_HANDLE);
}

TEST_F(ModuleClient, AnswersZeroWithoutAModuleAndNotSupportedWhenUnbound) {
  CqemModule unbound;
  CqemModule bound;
  Load(bound, "qemtestjobs.so");
  struct Case {
    const char* name;
    CqemModule* module;
    DWORD expected;
  };
  const Case kCases[] = {
      {"no module", nullptr, 0},
      {"module not bound", &unbound, QEM_E_NOT_SUPPORTED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemModuleClient client;
    // Attaching an unbound module succeeds and only the calls made afterwards fail. Without a
    // module, Attach and the calls alike answer 0.
    EXPECT_EQ(client.Attach(c.module), c.module ? QEM_S_OK : 0u);
    LONG job = 0;
    CqemString text("kept");
    EXPECT_EQ(client.SetJob(1, &job, 0), c.expected);
    EXPECT_EQ(client.SetData(1, 1, "x", CqemModuleClient::kValueText, 0), c.expected);
    EXPECT_EQ(client.SetNumber(1, 1, 1, 0), c.expected);
    EXPECT_EQ(client.DoJob(1), c.expected);
    EXPECT_EQ(client.GetData(1, 1, text, 0), c.expected);
    EXPECT_EQ(client.CloseJob(1), c.expected);
    EXPECT_STREQ(text.GetText(), "kept");
  }
  EXPECT_EQ(Calls(), "") << "no call reached a module";

  // Attach does not take ownership: the module outlives the client, and a later Attach of
  // null lets go of it.
  {
    CqemModuleClient client;
    client.Attach(&bound);
    EXPECT_EQ(client.Attach(nullptr), 0u);
    EXPECT_EQ(client.GetModule(), nullptr);
    client.Attach(&bound);
  }
  // Two attachments have ended by now, one by Attach(nullptr) and one by the client's destruction,
  // and the module is still loaded.
  EXPECT_TRUE(bound.m_bLoaded);
  CqemModuleClient client;
  client.Attach(&bound);
  LONG job = 0;
  EXPECT_EQ(client.SetJob(1, &job, 0), QEM_S_OK);
  EXPECT_EQ(client.CloseJob(job), QEM_S_OK);
  // The client checks the module's state at the call and not just in Attach, so unloading turns
  // the next SetJob into QEM_E_NOT_SUPPORTED.
  EXPECT_EQ(bound.Unload(), QEM_S_OK);
  EXPECT_EQ(client.SetJob(1, &job, 0), QEM_E_NOT_SUPPORTED) << "unloaded behind the client";
}

}  // namespace
