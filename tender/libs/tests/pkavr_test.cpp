// The PKAVR_ functions of pelmocard2 in a private installation: a copy of the library beside the
// recording connector (or beside none), loaded with dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tender/libs/card/pkavr.h"
#include "testing/files.h"

namespace fs = std::filesystem;

namespace {

// The value is above the largest int32_t, so it needs the cast to compare equal to the negative
// status the functions return.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);

// Install sets up the library and names a record file through the environment; the recording
// connector writes a line there for each call it gets. The tests call the library and then check
// those lines through Record, Count and JobCertificates.
class Pkavr : public ::testing::Test {
 protected:
  // A copy of the library in a folder of its own; with the recording connector beside it or not.
  void Install(bool withConnector) {
    m_folder = qem::testing::TempPath(withConnector ? "with-connector" : "without-connector");
    fs::create_directories(m_folder);
    // New files, never copies over the old ones: a connector stays mapped after its release.
    qem::testing::ReplaceWithCopy(PELMOCARD_PATH, fs::path(m_folder) / "pelmocard2.so");
    if (withConnector) qem::testing::ReplaceWithCopy(RECORDING_CONNECTOR, fs::path(m_folder) / "qemCnn.so");
    m_library = dlopen((fs::path(m_folder) / "pelmocard2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_library, nullptr) << dlerror();
    m_record = (fs::path(m_folder) / "record.txt").string();
    fs::remove(m_record);
    // The environment is prepared before the first call into the library. TearDown clears only the
    // record's name, so the two settings that single tests make, the chosen number and the failing
    // job, are cleared here for the next test.
    setenv("QEM_CONNECTOR_RECORD", m_record.c_str(), 1);
    unsetenv("QEM_CONNECTOR_CHOSEN");
    unsetenv("QEM_CONNECTOR_FAIL_JOB");
  }
  void TearDown() override {
    // Function pointers from Bind are dead after this. The test for null covers a run in which
    // Install did not get as far as loading the library.
    if (m_library) dlclose(m_library);
    unsetenv("QEM_CONNECTOR_RECORD");
  }
  // F is a function type, such as decltype(PKAVR_signData), and the result a pointer to it. A name
  // the library does not export gives null.
  template <class F>
  F* Bind(const char* name) {
    return reinterpret_cast<F*>(dlsym(m_library, name));
  }
  // Only lines closed by a newline count; an unfinished last piece is dropped. An empty text gives
  // no lines.
  std::vector<std::string> Record() {
    std::vector<std::string> lines;
    std::string text = qem::testing::ReadFileOrEmpty(m_record), line;
    for (char ch : text) {
      if (ch == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line.push_back(ch);
      }
    }
    return lines;
  }
  // The certificate items set in the choice job (3003) and in the envelope job (2301).
  std::vector<std::string> JobCertificates(const std::string& job) {
    std::vector<std::string> lines;
    bool inJob = false;
    for (const std::string& line : Record()) {
      // Each SetJob line switches the state, on for the wanted job and off for another, so items
      // belong to the last job opened before them. With job 2301, certificates set after "SetJob
      // I4:3003 0" are passed over.
      if (line.rfind("SetJob ", 0) == 0) inJob = line.rfind("SetJob I4:" + job, 0) == 0;
      if (inJob && line.rfind("SetData 8000001", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  int Count(const std::string& prefix) {
    int n = 0;
    // The comparison adds 1 for a line that begins with the prefix and 0 otherwise. A shortened
    // item number therefore counts a whole group: "SetData 8000814" takes in 80008140 to 8000814F.
    for (const std::string& line : Record()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  std::string m_folder, m_record;
  void* m_library = nullptr;
};

TEST_F(Pkavr, WithoutAConnectorEveryCallFailsAndWritesNothing) {
  Install(false);
  // A marker address that is never read through: if a failing call wrote even a null to its
  // target, the comparison below would show it.
  char* digest = reinterpret_cast<char*>(0x1);
  EXPECT_EQ(Bind<decltype(PKAVR_digestData)>("PKAVR_digestData")(&digest, "abc", "SHA256"), kFail);
  EXPECT_EQ(digest, reinterpret_cast<char*>(0x1)) << "the target stays untouched";
  const std::string path = "x";
  EXPECT_EQ(Bind<decltype(PKAVR_digestFile)>("PKAVR_digestFile")(&digest, &path, "SHA256"), kFail);
  EXPECT_EQ(Bind<decltype(PKAVR_signData)>("PKAVR_signData")(0, nullptr, "abc"), kFail);
  EXPECT_EQ(Bind<decltype(PKAVR_decryptFile)>("PKAVR_decryptFile")(0, "x"), kFail);
  EXPECT_EQ(Bind<decltype(PKAVR_verifySignature)>("PKAVR_verifySignature")(0, "d", "s", 0, 1, "",
                                                                            "", ""),
            kFail);
}

TEST_F(Pkavr, SignFileChoosesTheCertificateThenSigns) {
  Install(true);
  std::string certificate;
  EXPECT_EQ(Bind<decltype(PKAVR_signFile)>("PKAVR_signFile")(7, "in.pdf", &certificate, nullptr),
            0x21000001);
  EXPECT_EQ(certificate, "CERTIFICATE");
  // The order is part of the check. Job 3001 is run and closed before job 2000 is opened, and the
  // container read from the first as 80001310 is set in the second under the same number. The 7
  // passed as first argument appears in both jobs as 80001020.
  const std::vector<std::string> expected = {
      "InitializeAPI",
      "SetJob I4:3001 0",
      "SetData 80001020 I4:7 0",
      "DoJob EMPTY 0",
      "GetData 80001320 0",
      "GetData 80001310 0",
      "CloseJob 0",
      "SetJob I4:2000 0",
      "SetData 80001030 BSTR:in.pdf 0",
      "SetData 80001090 I4:1 0",
      "SetData 80001310 BSTR:CONTAINER 0",
      "SetData 80001020 I4:7 0",
      "DoJob EMPTY 0",
      "CloseJob 0",
      "ReleaseAPI",
  };
  EXPECT_EQ(Record(), expected) << "no output file name without one";

  // A cancelled choice ends the call with its status and opens no second job.
  fs::remove(m_record);
  setenv("QEM_CONNECTOR_FAIL_JOB", "3001", 1);
  EXPECT_EQ(Bind<decltype(PKAVR_signFile)>("PKAVR_signFile")(7, "in.pdf", &certificate, "o.p7s"),
            static_cast<int32_t>(0xE100FFF5));
  EXPECT_EQ(Count("SetJob I4:2000"), 0);
  // Even when the choice fails, the job that was opened is closed and the connector released, once
  // each.
  EXPECT_EQ(Count("CloseJob 0"), 1);
  EXPECT_EQ(Count("ReleaseAPI"), 1);
}

TEST_F(Pkavr, EnvelopeRecipientsAreCappedAtSixteen) {
  Install(true);
  auto encrypt = Bind<decltype(PKAVR_encryptFile)>("PKAVR_encryptFile");
  // In the rows that succeed, the chosen certificates take their places first and the given ones
  // fill what is left of 16. With 3 chosen and 15 given, 13 fit, so count is 13 and the envelope
  // has 16 recipients; with 2 and 1 nothing is cut and it has 3. The first row ends with an error
  // status and no envelope job, yet count is still written.
  struct Case {
    int chosen, given;
    int32_t result, count, recipients;
  } cases[] = {
      {6, 11, static_cast<int32_t>(0xE100FFF1), 5, 0},
      {3, 15, 0x21000001, 13, 16},
      {0, 20, 0x21000001, 16, 16},
      {2, 1, 0x21000001, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chosen) + " chosen, " + std::to_string(c.given) + " given");
    // Each case needs a fresh record, as the counts below cover the whole file.
    fs::remove(m_record);
    setenv("QEM_CONNECTOR_CHOSEN", std::to_string(c.chosen).c_str(), 1);
    std::vector<std::string> given;
    for (int i = 0; i < c.given; ++i) given.push_back("given" + std::to_string(i));
    int32_t count = -1;
    EXPECT_EQ(encrypt(0, "in", "out", &given, &count), c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(static_cast<int>(JobCertificates("2301").size()), c.recipients);
    // The choice is capped by itself, whatever was chosen: the four rows give 11, 15, 16 and 1.
    EXPECT_EQ(static_cast<int>(JobCertificates("3003").size()), std::min(c.given, 16))
        << "the given recipients stand in the choice from the start";
    EXPECT_EQ(Count("SetJob I4:2301"), c.recipients ? 1 : 0);
    if (c.recipients) {
      EXPECT_EQ(Count("DoJob EMPTY 80000000"), 1);
    }
  }
}

TEST_F(Pkavr, SilentVerificationSendsNoWindowNorTexts) {
  Install(true);
  auto verify = Bind<decltype(PKAVR_verifySignature)>("PKAVR_verifySignature");
  EXPECT_EQ(verify(5, "digest", "signature", 0, 1, "a", "b", "c"), 0x21000001);
  // The window passed as 5 must not show up, nor the text items that the second call below does
  // send.
  EXPECT_EQ(Count("SetData 80001020"), 0);
  EXPECT_EQ(Count("SetData 8000814"), 0);
  EXPECT_EQ(Count("DoJob EMPTY 80000000"), 1);
  EXPECT_EQ(Count("CloseJob 80000000"), 1);
  fs::remove(m_record);
  // 0x100 is not zero as a whole, but its low byte is, so this call is not silent and the texts
  // are sent.
  EXPECT_EQ(verify(5, "digest", "signature", 0, 0x100, "a", "b", "c"), 0x21000001)
      << "only the low byte is the flag";
  EXPECT_EQ(Count("SetData 80008140 BSTR:a"), 1);
  EXPECT_EQ(Count("SetData 80008283 BSTR:c"), 1);
  EXPECT_EQ(Count("DoJob EMPTY 0"), 1);
}

// Appends, so the signature is complete whether it arrives in one piece or several.
void collect(void* context, const char* data, int length) {
  static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}

TEST_F(Pkavr, SignatureAndDigestReachTheCaller) {
  Install(true);
  std::string signature;
  // The sink pairs an object with a table of functions, whose first entry receives the data along
  // with that object. Both must live until the call returns.
  const void* const table[] = {reinterpret_cast<const void*>(&collect)};
  PelmoOutput_C sink{&signature, table};
  EXPECT_EQ(Bind<decltype(PKAVR_signData)>("PKAVR_signData")(0, &sink, "text"), 0x21000001);
  EXPECT_EQ(signature, "SIGNATURE");
  char* digest = nullptr;
  EXPECT_EQ(Bind<decltype(PKAVR_digestData)>("PKAVR_digestData")(&digest, "abc", "SHA256"),
            0x21000001);
  ASSERT_NE(digest, nullptr);
  EXPECT_STREQ(digest, "DIGEST-1101");
  // As with the staged library, the returned text belongs to the caller and was allocated with
  // new[].
  delete[] digest;
  EXPECT_EQ(Count("SetData 80000300 BSTR:SHA256"), 1);
}

}  // namespace
