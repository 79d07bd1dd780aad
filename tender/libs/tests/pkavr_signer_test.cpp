// The signing application's forms of the connector bridge in a private installation: the
// ordered encryption's count rules, the verification display's items, the busy hook, the PEM
// markers, and the connector never taken from the current folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tender/libs/card/pkavr.h"
#include "tender/libs/card/pkavr_signer.h"
#include "testing/command.h"
#include "testing/files.h"

namespace fs = std::filesystem;

namespace {

// Both failure values have the top bit set and are negative as int32_t, hence the casts. Success
// is positive but not 0, so results must be compared with the constant and not tested for zero.
constexpr int32_t kSignerFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kSignerOk = 0x21000001;
constexpr int32_t kSignerTooMany = static_cast<int32_t>(0xE100FFF1);

// The copy of pelmocard2 (with or without the recording connector beside it) and its C++
// functions, found by their mangled names in the copy's dynamic symbols.
class PkavrSigner : public ::testing::Test {
 protected:
  // Each test gets its own folder, so whether a connector lies beside the library is decided by
  // this copy alone. The connector is put there before the library is loaded. The environment
  // variables steer the recording connector: where it writes, how many certificates the user
  // "chose", and which job fails.
  void Install(bool withConnector) {
    m_folder = qem::testing::FreshTempPath(withConnector ? "signer-connector" : "signer-none").string();
    fs::create_directories(m_folder);
    const std::string library = m_folder + "/pelmocard2.so";
    fs::copy_file(PELMOCARD_PATH, library);
    if (withConnector) fs::copy_file(RECORDING_CONNECTOR, m_folder + "/qemCnn.so");
    m_library = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_library, nullptr) << dlerror();
    const auto symbols = qem::testing::RunCommand({"nm", "-D", "--defined-only", library});
    ASSERT_EQ(symbols.exitCode, 0) << symbols.output;
    // Kept as text for Mangled, which looks up full names in it.
    m_symbols = symbols.output;
    m_record = m_folder + "/record.txt";
    setenv("QEM_CONNECTOR_RECORD", m_record.c_str(), 1);
    unsetenv("QEM_CONNECTOR_CHOSEN");
    unsetenv("QEM_CONNECTOR_FAIL_JOB");
  }
  // Function pointers taken from the library are invalid after this. The environment belongs to
  // the whole process, so the variables must not reach the next test.
  void TearDown() override {
    if (m_library) dlclose(m_library);
    unsetenv("QEM_CONNECTOR_RECORD");
    unsetenv("QEM_CONNECTOR_CHOSEN");
  }
  // The symbol whose mangled name starts with the prefix.
  template <class F>
  F* Mangled(const std::string& prefix) {
    // nm prints address, type and name, so the leading space ties the prefix to the start of the
    // name. The digits in a prefix give the name's length, as 17 does for PKAVR_encryptFile, so a
    // longer name with the same beginning does not match. The parameter part is left out of the
    // prefix and read from the nm line, because dlsym needs the whole name.
    const std::size_t at = m_symbols.find(" " + prefix);
    if (at == std::string::npos) return nullptr;
    const std::size_t end = m_symbols.find('\n', at);
    return reinterpret_cast<F*>(dlsym(m_library, m_symbols.substr(at + 1, end - at - 1).c_str()));
  }
  decltype(&pelmo::card::PKAVR_encryptFile) Encrypt() {
    return Mangled<decltype(pelmo::card::PKAVR_encryptFile)>("_ZN5pelmo4card17PKAVR_encryptFile");
  }
  // One entry for each finished line. A text not closed by a line end is left out, and a missing
  // file gives an empty list.
  std::vector<std::string> Record() {
    std::vector<std::string> lines;
    std::string line;
    for (char ch : qem::testing::ReadFileOrEmpty(m_record)) {
      if (ch != '\n') {
        line.push_back(ch);
        continue;
      }
      lines.push_back(line);
      line.clear();
    }
    return lines;
  }
  // The certificate items set in the choice job (3003) and in the envelope job (2301).
  std::vector<std::string> JobCertificates(const std::string& job) {
    std::vector<std::string> lines;
    bool inJob = false;
    for (const std::string& line : Record()) {
      // Each SetJob line switches the flag on or off, so items are counted only until the next job
      // begins. Certificate items run from 80000010 to 8000001F, which the shared beginning
      // 8000001 covers: 16 places in all.
      if (line.rfind("SetJob ", 0) == 0) inJob = line.rfind("SetJob I4:" + job, 0) == 0;
      if (inJob && line.rfind("SetData 8000001", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  // Compares only the beginning of a line, so "SetData 80001020" counts that item whatever its
  // value is.
  int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& line : Record()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  std::string m_folder, m_record, m_symbols;
  void* m_library = nullptr;
};

// The leading zero makes text order equal number order: given02 comes before given10, whereas
// given2 would come after it. The stem keeps these texts apart from the connector's own "chosen"
// ones.
std::set<std::string> recipientTexts(int count, const char* stem = "given") {
  std::set<std::string> texts;
  for (int i = 0; i < count; ++i) texts.insert(stem + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return texts;
}

TEST_F(PkavrSigner, EncryptionCountTable) {
  Install(true);
  auto encrypt = Encrypt();
  ASSERT_NE(encrypt, nullptr);
  // On success count is the number of recipients that found a place: chosen certificates go first
  // and recipients fill the rest of 16, so 4 chosen and 14 given leave 12. On too many, count is
  // how many could have been chosen, and the rows fit the larger of 5 and 16 minus the recipients:
  // 10 give 6, 14 give 5. That is why 5 chosen with 14 given still passes.
  const struct {
    int window, chosen, recipients;
    int32_t result, count;
    int certificates;  // given to the envelope job
  } cases[] = {
      {0, 0, 20, kSignerOk, 16, 16},    {0, 0, 3, kSignerOk, 3, 3},
      {7, 8, 10, kSignerTooMany, 6, 0}, {7, 12, 10, kSignerTooMany, 6, 0},
      {7, 9, 14, kSignerTooMany, 5, 0}, {7, 4, 14, kSignerOk, 12, 16},
      {7, 5, 14, kSignerOk, 11, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window) + " window, " + std::to_string(c.chosen) + " chosen, " +
                 std::to_string(c.recipients) + " recipients");
    // The record is removed so that the counts below belong to this row alone.
    fs::remove(m_record);
    setenv("QEM_CONNECTOR_CHOSEN", std::to_string(c.chosen).c_str(), 1);
    // A value no row expects, so a count that was not written would show.
    int32_t count = -1;
    EXPECT_EQ(encrypt(c.window, "in", "out", recipientTexts(c.recipients), &count), c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(static_cast<int>(JobCertificates("2301").size()), c.certificates);
    EXPECT_EQ(static_cast<int>(JobCertificates("3003").size()), c.window ? std::min(c.recipients, 16) : 0)
        << "the given recipients stand in the choice from the start";
    EXPECT_EQ(Count("SetJob I4:3003"), c.window ? 1 : 0) << "window 0 asks for no choice";
    EXPECT_EQ(Count("SetJob I4:2301"), c.certificates ? 1 : 0);
    // The connector is released once in every row, also when the choice is refused.
    EXPECT_EQ(Count("ReleaseAPI"), 1);
  }
  // Window 0 takes the first 16 in ascending order.
  fs::remove(m_record);
  int32_t count = -1;
  // The environment still says 5 chosen from the last row, but without a choice job that has no
  // effect.
  ASSERT_EQ(encrypt(0, "in", "out", recipientTexts(20), &count), kSignerOk);
  // The first and last of the 16 places hold given00 and given15; given16 to given19 are left out.
  // Without a window, DoJob and CloseJob carry 80000000, where jobs with a window carry 0.
  EXPECT_EQ(Count("SetData 80000010 BSTR:given00 0"), 1);
  EXPECT_EQ(Count("SetData 8000001F BSTR:given15 0"), 1);
  EXPECT_EQ(Count("DoJob EMPTY 80000000"), 1);
  EXPECT_EQ(Count("CloseJob 80000000"), 1);
}

TEST_F(PkavrSigner, ChosenAndGivenCertificateGoesOnce) {
  Install(true);
  setenv("QEM_CONNECTOR_CHOSEN", "2", 1);
  int32_t count = -1;
  // The connector chooses chosen0 and chosen1, so chosen0 appears on both sides. The envelope gets
  // three items and not four: first the chosen ones, then the recipients not yet among them.
  ASSERT_EQ(Encrypt()(7, "in", "out", {"chosen0", "zeta"}, &count), kSignerOk);
  EXPECT_EQ(count, 2) << "a recipient also chosen counts";
  const std::vector<std::string> expected = {"SetData 80000010 BSTR:chosen0 0", "SetData 80000011 BSTR:chosen1 0",
                                             "SetData 80000012 BSTR:zeta 0"};
  EXPECT_EQ(JobCertificates("2301"), expected);
  EXPECT_EQ(JobCertificates("3003"),
            (std::vector<std::string>{"SetData 80000010 BSTR:chosen0 0", "SetData 80000011 BSTR:zeta 0"}));
}

struct BusyLog {
  std::string events;
};

TEST_F(PkavrSigner, BusyIndicationFramesTheCardStep) {
  Install(true);
  auto setHook = Mangled<decltype(pelmo::card::setBusyHook)>("_ZN5pelmo4card11setBusyHook");
  ASSERT_NE(setHook, nullptr);
  BusyLog log;
  pelmo::card::BusyHook hook;
  hook.context = &log;
  // The lambdas capture nothing and can therefore be plain function pointers; the log reaches them
  // through the context. A text between plus and minus stands for one begin with its matching end.
  hook.begin = [](void* context, const char* text) { static_cast<BusyLog*>(context)->events += std::string("+") + text; };
  hook.end = [](void* context) { static_cast<BusyLog*>(context)->events += "-"; };
  setHook(hook);
  std::string certificate;
  // Found by its plain name: this is the C form, which takes no document name.
  auto signFile = reinterpret_cast<decltype(PKAVR_signFile)*>(dlsym(m_library, "PKAVR_signFile"));
  EXPECT_EQ(signFile(7, "in.pdf", &certificate, nullptr), kSignerOk);
  EXPECT_EQ(log.events, "+Sign-");
  setenv("QEM_CONNECTOR_CHOSEN", "8", 1);
  int32_t count = 0;
  // With 10 recipients at most 6 may be chosen, so 8 are refused. The indication has still been
  // shown and taken away again by then.
  EXPECT_EQ(Encrypt()(7, "in", "out", recipientTexts(10), &count), kSignerTooMany);
  EXPECT_EQ(log.events, "+Sign-+Encrypt-");
  setenv("QEM_CONNECTOR_FAIL_JOB", "3001", 1);
  EXPECT_EQ(signFile(7, "in.pdf", &certificate, nullptr), static_cast<int32_t>(0xE100FFF5));
  EXPECT_EQ(log.events, "+Sign-+Encrypt-") << "a cancelled choice shows no busy indication";
  unsetenv("QEM_CONNECTOR_FAIL_JOB");
  // The hook points to the local log, so it is replaced by an empty one before the log goes out of
  // scope.
  setHook(pelmo::card::BusyHook{});
}

// The signing job names the document the signed working file stands for, right after the file;
// the certificate choice carries no name, and an empty name sends none (as the C form).
TEST_F(PkavrSigner, SignFileNamesTheDocumentItStandsFor) {
  Install(true);
  using SignFile =
      std::int32_t(std::int32_t, const char*, const std::string&, std::string*, const char*);
  // The mangled name selects the C++ form with the additional document name; the C form of the
  // same name is exported unmangled.
  auto signFile = Mangled<SignFile>("_ZN5pelmo4card14PKAVR_signFile");
  ASSERT_NE(signFile, nullptr);
  std::string certificate;
  EXPECT_EQ(
      signFile(7, "/tmp/tenmarkAB12/smime", "/home/erika/Angebot.tenmark", &certificate, nullptr),
      kSignerOk);
  EXPECT_EQ(certificate, "CERTIFICATE");
  // Two jobs run between one InitializeAPI and one ReleaseAPI, and the first is closed before the
  // second is set. Item 80001310 is read from the certificate choice and set again for signing,
  // and the window number goes to both jobs.
  const std::vector<std::string> named = {"InitializeAPI",
                                          "SetJob I4:3001 0",
                                          "SetData 80001020 I4:7 0",
                                          "DoJob EMPTY 0",
                                          "GetData 80001320 0",
                                          "GetData 80001310 0",
                                          "CloseJob 0",
                                          "SetJob I4:2000 0",
                                          "SetData 80001030 BSTR:/tmp/tenmarkAB12/smime 0",
                                          "SetData 80001038 BSTR:/home/erika/Angebot.tenmark 0",
                                          "SetData 80001090 I4:1 0",
                                          "SetData 80001310 BSTR:CONTAINER 0",
                                          "SetData 80001020 I4:7 0",
                                          "DoJob EMPTY 0",
                                          "CloseJob 0",
                                          "ReleaseAPI"};
  EXPECT_EQ(Record(), named);
  // Start from an empty record, or the named document of the first call would be counted too.
  fs::remove(m_record);
  EXPECT_EQ(signFile(7, "in.pdf", "", &certificate, nullptr), kSignerOk);
  EXPECT_EQ(Count("SetData 80001038"), 0) << "no name, no item";
  EXPECT_EQ(Count("SetData 80001030 BSTR:in.pdf"), 1);
}

TEST_F(PkavrSigner, VerificationDisplayItems) {
  Install(true);
  auto show = Mangled<decltype(pelmo::card::PKAVR_showVerificationResult)>("_ZN5pelmo4card28PKAVR_showVerificationResult");
  ASSERT_NE(show, nullptr);
  const std::string path = "/tmp/bid.pdf";
  EXPECT_EQ(show(9, "U0lH", path, false), kSignerOk);
  const std::vector<std::string> shown = {"InitializeAPI",     "SetJob I4:2122 0", "SetData 80000130 BSTR:U0lH 0",
                                          "SetData 80001030 BSTR:/tmp/bid.pdf 0", "SetData 80001020 I4:9 0",
                                          "DoJob EMPTY 0",     "CloseJob 0",       "ReleaseAPI"};
  EXPECT_EQ(Record(), shown);
  fs::remove(m_record);
  // The last argument decides, not the window: although 9 is passed again, no window item is set
  // and the job runs with 80000000.
  EXPECT_EQ(show(9, "U0lH", path, true), kSignerOk);
  EXPECT_EQ(Count("SetData 80001020"), 0);
  EXPECT_EQ(Count("DoJob EMPTY 80000000"), 1);
  EXPECT_EQ(Count("CloseJob 80000000"), 1);
}

TEST_F(PkavrSigner, WithoutAConnectorNothingIsLoadedFromTheCurrentFolder) {
  Install(false);
  // A connector planted in the current folder, under both file names.
  const std::string planted = qem::testing::FreshTempPath("planted").string();
  fs::create_directories(planted);
  fs::copy_file(RECORDING_CONNECTOR, planted + "/qemCnn.so");
  fs::copy_file(RECORDING_CONNECTOR, planted + "/qemCnn.dll");
  const fs::path before = fs::current_path();
  // Changed after the library is loaded and before the first call into it, so a search made during
  // the call would meet the planted files. The old folder is restored later because it applies to
  // the whole process.
  fs::current_path(planted);
  auto encrypt = Encrypt();
  ASSERT_NE(encrypt, nullptr);
  int32_t count = -1;
  EXPECT_EQ(encrypt(0, "in", "out", recipientTexts(2), &count), kSignerFail);
  EXPECT_EQ(count, 0) << "count is always written";
  // On failure the caller's text must stay as it was, unlike count above, which is set to 0.
  std::string certificate = "kept";
  EXPECT_EQ(reinterpret_cast<decltype(PKAVR_signFile)*>(dlsym(m_library, "PKAVR_signFile"))(0, "in", &certificate, nullptr),
            kSignerFail);
  EXPECT_EQ(certificate, "kept");
  auto show = Mangled<decltype(pelmo::card::PKAVR_showVerificationResult)>("_ZN5pelmo4card28PKAVR_showVerificationResult");
  EXPECT_EQ(show(0, "x", std::string("in"), true), kSignerFail);
  fs::current_path(before);
  // Earlier cases' connectors may stay mapped; none from the planted folder is.
  EXPECT_EQ(qem::testing::ReadWholeFile("/proc/self/maps").find(planted), std::string::npos);
  // The record path is set by Install in either case, so a planted connector that was called would
  // have left lines here.
  EXPECT_TRUE(Record().empty());
}

TEST_F(PkavrSigner, StripPemMarkersRemovesOnePairOnly) {
  // No connector is needed, as the function under test only works on text.
  Install(false);
  auto strip = Mangled<decltype(pelmo::card::stripPemMarkers)>("_ZN5pelmo4card15stripPemMarkers");
  ASSERT_NE(strip, nullptr);
  const std::string one = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  // Only the marker texts go and the line breaks around them stay, which leaves an empty line on
  // either side of MIIB. With two certificates in a row the second keeps its markers.
  EXPECT_EQ(strip(one), "\nMIIB\n\n");
  EXPECT_EQ(strip(one + one), "\nMIIB\n\n" + one);
  EXPECT_EQ(strip("MIIB\n"), "MIIB\n");
  EXPECT_EQ(strip(""), "");
}

}  // namespace
