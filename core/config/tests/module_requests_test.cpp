// CqemOcspRequest and CqemTspRequest against a module that notes every call, answering from
// files, from an `openssl ocsp` responder on loopback and from `openssl ts -reply`.
#include "core/config/ocsp_request.h"
#include "core/config/tsp_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/automation/dispatch_object.h"
#include "platform/os/file.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

// RequestStatus below, for instance, sends three items and so gets 0x21000003. A stored result
// therefore also tells how many items reached the module.
constexpr DWORD kStoredDoJob = 0x21000000u;  // plus the number of items: the fixture's DoJob result

std::string RequestFixture(const std::string& file) {
  return std::string(QEM_CONFIG_FIXTURES) + "/" + file;
}

std::string RequestBytes(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

// Reads a file of the test PKI as raw bytes. The requests turn such certificates into base64 text
// themselves before they send them.
CqemString PkiString(std::string_view name) {
  const std::vector<unsigned char> bytes = qem::testing::ReadPkiFile(name);
  CqemString s;
  EXPECT_EQ(s.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  return s;
}

// The calls noted in the log so far ("" while there were none).
using qem::testing::ReadFileOrEmpty;

// Gives the text expected in the log for a certificate, to be compared with what the request sent.
std::string Base64(const CqemString& bytes) {
  CqemString text;
  EXPECT_EQ(text.Base64Encode(bytes), 1u);
  return RequestBytes(text);
}

// A result object for the time-stamp module; its reference count shows what the request left.
class ResultObject final : public platform::DispatchObject {
 public:
  ResultObject() : DispatchObject("Quillbox.TestResult") {}
  // Release returns the count that is left, so taking and dropping one reference reads the count
  // without changing it.
  ULONG References() {
    AddRef();
    return Release();
  }
};

// Steers the fixture module through the environment. It logs each call to QEM_FIXTURE_LOG, refuses
// the job or item whose hex number is in QEM_FIXTURE_REFUSE, runs the shell command in
// QEM_FIXTURE_DOJOB during DoJob, and reads answers from QEM_FIXTURE_ANSWERS, where the file name
// is the item number and the extension gives the type.
class ModuleRequests : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path tmp = qem::testing::TestTempDir();
    m_log = tmp / "module_request_calls.log";
    m_answers = tmp / "module_request_answers";
    fs::remove(m_log);
    // An answer file left by an earlier test would be served again and hide the case in which the
    // module has no answer.
    fs::remove_all(m_answers);
    fs::create_directories(m_answers);
    setenv("QEM_FIXTURE_LOG", m_log.c_str(), 1);
    setenv("QEM_FIXTURE_ANSWERS", m_answers.c_str(), 1);
    Load(m_module, "qemtestjobs.so");
  }
  void TearDown() override {
    // Refusal and command are set by single tests, some of which can end early at an ASSERT, so
    // they are cleared here whichever test ran.
    for (const char* name :
         {"QEM_FIXTURE_LOG", "QEM_FIXTURE_ANSWERS", "QEM_FIXTURE_REFUSE", "QEM_FIXTURE_DOJOB"})
      unsetenv(name);
    fs::remove_all(m_answers);
  }

  static void Load(CqemModule& module, const char* file) {
    ASSERT_EQ(module.Load(RequestFixture(file).c_str()), QEM_S_OK) << file;
  }

  // The calls noted since the last look.
  std::string Calls() {
    std::string calls = ReadFileOrEmpty(m_log);
    fs::remove(m_log);
    return calls;
  }

  // The stream is a temporary, closed when the statement ends, so the module finds the file
  // complete.
  void Answer(const char* file, const std::string& bytes) {
    std::ofstream(m_answers / file, std::ios::binary) << bytes;
  }

  CqemModule m_module;
  fs::path m_log;
  fs::path m_answers;
  // The signer's certificate and, below it, the intermediate certificate that goes with it as
  // issuer, both as DER.
  const CqemString m_certificate = PkiString(qem::testing::kSignerCertDer);
  const CqemString m_issuer = PkiString(qem::testing::kIntermediateCertDer);
};

TEST_F(ModuleRequests, OcspRequestSendsTheSetItemsInOrder) {
  // The length is given because the answer ends in a zero byte, which a plain literal would not
  // count.
  const std::string answer("\x30\x03\x0A\x01\x00", 5);
  Answer("80000110.der", answer);
  const CqemString responder("http://responder.test/ocsp");
  // The second argument is sent as item 0xF0010001 and logged in decimal, 85 for 0x55; a 0 leaves
  // the item out, as the second half shows.
  CqemOcspRequest request(&m_module, 0x55);
  request.m_dwParentWindow = 0x1234;
  request.m_pUrl = &responder;
  DWORD stored = 0;
  CqemString response;
  // The last argument, 1, becomes the DoJob flag 0x80000000; with 0 the flags stay 0. The timeout
  // was not set here, so the 4 in the log is the default.
  EXPECT_EQ(request.Request(&stored, m_certificate, m_issuer, response, 1), QEM_S_OK);
  EXPECT_EQ(stored, QEM_S_OK);
  EXPECT_EQ(RequestBytes(response), answer);
  EXPECT_EQ(Calls(),
            "qemtestjobs SetJob 0x2021 flags 0x0\n"
            "qemtestjobs SetData 0x80001020 flags 0x0 ui4 4660\n"
            "qemtestjobs SetData 0xF0010001 flags 0x0 ui4 85\n"
            "qemtestjobs SetData 0x80000400 flags 0x0 i4 4\n"
            "qemtestjobs SetData 0x80000080 flags 0x0 bstr http://responder.test/ocsp\n"
            "qemtestjobs SetData 0x80000010 flags 0x0 bstr " +
                Base64(m_certificate) +
                "\n"
                "qemtestjobs SetData 0x80000040 flags 0x0 bstr " +
                Base64(m_issuer) +
                "\n"
                "qemtestjobs DoJob flags 0x80000000 empty\n"
                "qemtestjobs GetData 0x80000110 flags 0x1\n"
                "qemtestjobs CloseJob flags 0x0\n");

  // Unset values are not sent: no window, host, limit or text, and an empty issuer.
  CqemOcspRequest bare(&m_module, 0);
  // -1 is the value that leaves the timeout out; without this line the default would be sent.
  bare.m_lTimeout = -1;
  const CqemString empty;
  // A pointer to an empty string counts like a null pointer: no address item is sent.
  bare.m_pUrl = &empty;
  bare.m_lGetDataFlags = 0;
  // The pointer for the stored result may be null when the caller does not want it.
  EXPECT_EQ(bare.Request(nullptr, m_certificate, CqemString(), response, 0), QEM_S_OK);
  EXPECT_EQ(Calls(),
            "qemtestjobs SetJob 0x2021 flags 0x0\n"
            "qemtestjobs SetData 0x80000010 flags 0x0 bstr " +
                Base64(m_certificate) +
                "\n"
                "qemtestjobs DoJob flags 0x0 empty\n"
                "qemtestjobs GetData 0x80000110 flags 0x0\n"
                "qemtestjobs CloseJob flags 0x0\n");
}

// The responder the module asked is read after DoJob, also when the exchange failed: the
// caller can name the one that gave no answer. A module that names none leaves it empty.
TEST_F(ModuleRequests, OcspRequestReadsTheRespondersAddressWhateverTheResult) {
  const CqemString responder("http://responder.test/ocsp");
  // Starts with old content, so the checks show that each request replaces it, with the address or
  // with nothing.
  CqemString asked("stale"), response;
  CqemOcspRequest request(&m_module, 0);
  request.m_pUrl = &responder;
  request.m_pAskedUrl = &asked;
  // The shell command false exits with an error, which makes the fixture's DoJob fail.
  setenv("QEM_FIXTURE_DOJOB", "false", 1);
  EXPECT_EQ(request.Request(nullptr, m_certificate, m_issuer, response, 0), QEM_E_EXCEPTION);
  unsetenv("QEM_FIXTURE_DOJOB");
  // The fixture answers a read of item 0x80000080 with the value that was sent under it, so the
  // address that was set comes back.
  EXPECT_EQ(RequestBytes(asked), "http://responder.test/ocsp");
  const std::string calls = Calls();
  // The address is read between DoJob and CloseJob, as the job's items can be read only while it
  // is open. After the failure no response is asked for: there is no GetData for 0x80000110.
  EXPECT_NE(calls.find("qemtestjobs DoJob flags 0x0 empty\n"
                       "qemtestjobs GetData 0x80000080 flags 0x0\n"
                       "qemtestjobs CloseJob flags 0x0\n"),
            std::string::npos)
      << calls;

  // With no address sent, the module has nothing to name as the responder. That read fails without
  // spoiling the request, and the string from the first run is emptied.
  request.m_pUrl = nullptr;
  Answer("80000110.der", std::string("\x30\x03\x0A\x01\x00", 5));
  EXPECT_EQ(request.Request(nullptr, m_certificate, m_issuer, response, 0), QEM_S_OK);
  EXPECT_TRUE(asked.IsEmpty()) << RequestBytes(asked);
}

TEST_F(ModuleRequests, OcspBstrAndByteArrayAnswersGiveTheSameResponse) {
  std::string answer;
  // As 7 is odd, the first 256 steps of i * 7 reach every byte value once. 300 bytes make 400
  // base64 characters, more than the 64 that the fixture puts on a line.
  for (int i = 0; i < 300; ++i) answer += static_cast<char>(i * 7);
  Answer("80000110.der", answer);
  CqemModule textModule;
  Load(textModule, "qemtestjobs64.so");
  for (CqemModule* module : {&m_module, &textModule}) {
    CqemOcspRequest request(module, 0);
    request.m_lGetDataFlags = 0;  // the BSTR is decoded whatever the module is asked for
    CqemString response;
    EXPECT_EQ(request.Request(nullptr, m_certificate, m_issuer, response, 0), QEM_S_OK);
    EXPECT_EQ(RequestBytes(response), answer);
  }
}

// A refused item ends the sending at once: the log shows the refused SetData and then CloseJob,
// with no later item, DoJob or GetData. The error is both returned and stored, and the output
// string stays as it was.
TEST_F(ModuleRequests, AFailedSetDataSkipsDoJobAndStillClosesTheJob) {
  Answer("80000110.der", "never read");
  // 80000400 is the timeout, which is sent before the certificate, so the certificate does not
  // appear in the log.
  setenv("QEM_FIXTURE_REFUSE", "80000400", 1);
  CqemOcspRequest ocsp(&m_module, 0x55);
  DWORD stored = 0;
  CqemString response("kept");
  EXPECT_EQ(ocsp.Request(&stored, m_certificate, m_issuer, response, 0), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(stored, QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(RequestBytes(response), "kept");
  EXPECT_EQ(Calls(),
            "qemtestjobs SetJob 0x2021 flags 0x0\n"
            "qemtestjobs SetData 0xF0010001 flags 0x0 ui4 85\n"
            "qemtestjobs SetData 0x80000400 flags 0x0 i4 4\n"
            "qemtestjobs CloseJob flags 0x0\n");

  // The same request object serves a second job, of type 0x2022. It sends the same items first and
  // so stops at the same one.
  EXPECT_EQ(ocsp.RequestStatus(m_certificate), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(Calls(),
            "qemtestjobs SetJob 0x2022 flags 0x0\n"
            "qemtestjobs SetData 0xF0010001 flags 0x0 ui4 85\n"
            "qemtestjobs SetData 0x80000400 flags 0x0 i4 4\n"
            "qemtestjobs CloseJob flags 0x0\n");

  // Now the input data is refused. It is the first item after the host interface, and the log
  // shows it in base64: "data" becomes ZGF0YQ==.
  setenv("QEM_FIXTURE_REFUSE", "800010C0", 1);
  CqemTspRequest tsp(&m_module, 0x55);
  const CqemString data("data");
  tsp.m_pInputData = &data;
  int completions = 0;
  tsp.m_pCompletionContext = &completions;
  // A lambda without captures converts to the plain function pointer, so the counter travels
  // through the context pointer.
  tsp.m_pfnCompletion = [](CqemModule*, DWORD, LONG, void* context) {
    ++*static_cast<int*>(context);
  };
  CqemString token("kept");
  EXPECT_EQ(tsp.Request(token, 1), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(RequestBytes(token), "kept");
  // The callback belongs to a job that was run; when DoJob is skipped it is not called.
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(Calls(),
            "qemtestjobs SetJob 0x2011 flags 0x0\n"
            "qemtestjobs SetData 0xF0010001 flags 0x0 ui4 85\n"
            "qemtestjobs SetData 0x800010C0 flags 0x0 bstr ZGF0YQ==\n"
            "qemtestjobs CloseJob flags 0x0\n");
}

TEST_F(ModuleRequests, OcspFailuresBeforeAndAfterTheJob) {
  CqemModule unbound;
  CqemString response("kept");
  DWORD stored = 0;
  // The cast gives both list elements one type, which the deduction of the loop's list needs.
  for (CqemModule* module : {static_cast<CqemModule*>(nullptr), &unbound}) {
    CqemOcspRequest request(module, 0);
    // Null and unbound modules are turned down by the request itself with QEM_E_INVALID_PARAMETER,
    // before any call; CqemModuleClient answers 0 and QEM_E_NOT_SUPPORTED in these two cases.
    EXPECT_EQ(request.Request(&stored, m_certificate, m_issuer, response, 0),
              QEM_E_INVALID_PARAMETER);
    EXPECT_EQ(stored, QEM_E_INVALID_PARAMETER);
    EXPECT_EQ(request.RequestStatus(m_certificate), QEM_E_INVALID_PARAMETER);
  }
  EXPECT_EQ(Calls(), "");

  // A refused job is answered as the module refused it, with nothing to close.
  setenv("QEM_FIXTURE_REFUSE", "2021", 1);
  CqemOcspRequest request(&m_module, 0);
  EXPECT_EQ(request.Request(&stored, m_certificate, m_issuer, response, 0), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(Calls(), "qemtestjobs SetJob 0x2021 flags 0x0\n");
  unsetenv("QEM_FIXTURE_REFUSE");

  // No answer, and an answer that is neither bytes nor text.
  EXPECT_EQ(request.Request(&stored, m_certificate, m_issuer, response, 0), QEM_E_NOT_SUPPORTED);
  // The .i4 extension makes the fixture answer with a number, which cannot be turned into response
  // bytes.
  Answer("80000110.i4", "7");
  EXPECT_EQ(request.Request(&stored, m_certificate, m_issuer, response, 0), QEM_E_EXCEPTION);
  EXPECT_EQ(stored, QEM_E_EXCEPTION);
  EXPECT_EQ(RequestBytes(response), "kept");
  // The log was last emptied after the refused job, so it covers the two requests since then: one
  // without an answer and one with the number.
  const std::string calls = Calls();
  std::size_t closed = 0;
  for (std::size_t at = calls.find("CloseJob"); at != std::string::npos;
       at = calls.find("CloseJob", at + 1))
    ++closed;
  EXPECT_EQ(closed, 2u) << "both jobs were closed\n" << calls;
}

// Hands back what the module stored in DoJob, unchanged. Three items are sent, namely host
// interface, timeout and certificate; no issuer is sent and no answer is read.
TEST_F(ModuleRequests, OcspStatusIsTheModulesDoJobResult) {
  CqemOcspRequest request(&m_module, 0x55);
  EXPECT_EQ(request.RequestStatus(m_certificate), kStoredDoJob + 3);
  EXPECT_EQ(Calls(),
            "qemtestjobs SetJob 0x2022 flags 0x0\n"
            "qemtestjobs SetData 0xF0010001 flags 0x0 ui4 85\n"
            "qemtestjobs SetData 0x80000400 flags 0x0 i4 4\n"
            "qemtestjobs SetData 0x80000010 flags 0x0 bstr " +
                Base64(m_certificate) +
                "\n"
                "qemtestjobs DoJob flags 0x0 empty\n"
                "qemtestjobs CloseJob flags 0x0\n");
}

// Runs the whole exchange for real. During DoJob the command finds the received items as .in files
// in base64, decodes them, asks the responder and writes the response to 80000110.der, where
// GetData picks it up. The && chain stops at the first step that fails, and the failure reaches
// the request as a failed DoJob.
TEST_F(ModuleRequests, OcspResponseFromAnOpensslResponder) {
  qem::testing::LoopbackServer responder = qem::testing::StartOcspResponder();
  // The module side: the certificates it was given, asked of the responder.
  setenv("QEM_FIXTURE_DOJOB",
         ("openssl base64 -d -A -in 80000010.in -out cert.der && "
          "openssl base64 -d -A -in 80000040.in -out issuer.der && "
          "openssl x509 -inform DER -in cert.der -out cert.pem && "
          "openssl x509 -inform DER -in issuer.der -out issuer.pem && "
          "openssl ocsp -issuer issuer.pem -cert cert.pem -no_nonce -noverify -url " +
          responder.url() + " -respout 80000110.der >/dev/null 2>&1")
             .c_str(),
         1);
  // The certificate is needed twice: as DER for the request and as PEM for the openssl check.
  struct Case {
    std::string_view certificate;
    std::string_view pem;
    const char* status;
  };
  // Both rounds write the same answer file. Because the expected states differ, a response left
  // from the first round would be noticed in the second.
  for (const Case& c :
       {Case{qem::testing::kSignerCertDer, qem::testing::kSignerCert, "good"},
        Case{qem::testing::kRevokedSignerCertDer, qem::testing::kRevokedSignerCert, "revoked"}}) {
    SCOPED_TRACE(c.certificate);
    CqemOcspRequest request(&m_module, 0);
    CqemString response;
    ASSERT_EQ(request.Request(nullptr, PkiString(c.certificate), m_issuer, response, 0), QEM_S_OK);
    const fs::path file = m_answers / "received.der";
    ASSERT_EQ(response.SaveFile(file.c_str(), CREATE_ALWAYS), QEM_S_OK);
    // openssl judges the received bytes on its own: the signature has to lead to the root
    // certificate, with the intermediate supplied to find the signer.
    const auto check = qem::testing::RunCommand(
        {"openssl", "ocsp", "-respin", file.string(), "-CAfile",
         PkiFile(qem::testing::kRootRsaCert), "-verify_other",
         PkiFile(qem::testing::kIntermediateCert), "-issuer",
         PkiFile(qem::testing::kIntermediateCert), "-cert", PkiFile(c.pem), "-no_nonce"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("Response verify OK"), std::string::npos) << check.output;
    // openssl prints the certificate's path as it was given, then a colon and the status, so the
    // file name with the status matches the end of that path.
    EXPECT_NE(check.output.find(std::string(c.pem) + ": " + c.status), std::string::npos)
        << check.output;
  }
}

// Sets eleven items, so the result is 0x2100000B. Input data, signature data and certificate are
// sent as base64, while file name, container and URL go as plain text. The log fixes the order,
// which does not depend on the order of the assignments here.
TEST_F(ModuleRequests, TspRequestSendsTheSetItemsInOrder) {
  Answer("80000130.der", "token bytes");
  const CqemString input("to be stamped"), fileName("C:\\data\\doc.pdf"), container("container 1"),
      c0("\x01\x02"), b10("\xFF"), text("policy 2.999.2.1");
  auto object = platform::MakeComObject<ResultObject>();
  CqemTspRequest request(&m_module, 0x55);
  request.m_dwParentWindow = 9;
  request.m_pResultObject = object.Get();
  request.m_pInputData = &input;
  request.m_pInputFileName = &fileName;
  // 0 is a real value here and is sent; a request that leaves the format alone sends no such item,
  // as the next test shows.
  request.m_lTspFormat = 0;
  request.m_lTimeout = 30;
  request.m_pTokenContainer = &container;
  request.m_pSignatureData = &c0;
  request.m_pCertificate = &b10;
  request.m_pUrl = &text;
  // Gives the callback the log's path and takes back what it saw, so that the moment of the call
  // can be checked afterwards.
  struct Completion {
    fs::path log;
    std::string callsBefore;
    DWORD result = 0;
    int count = 0;
  } completion{m_log, {}, 0, 0};
  request.m_pCompletionContext = &completion;
  request.m_pfnCompletion = [](CqemModule*, DWORD result, LONG job, void* context) {
    auto& seen = *static_cast<Completion*>(context);
    ++seen.count;
    seen.result = result;
    // The log is read but not removed, so it keeps growing and the later look finds these lines
    // followed by CloseJob. GetData is already among them: the token has been read when the
    // callback runs.
    seen.callsBefore = ReadFileOrEmpty(seen.log);
    EXPECT_NE(job, 0);
  };
  CqemString token;
  const DWORD kDoJobResult = kStoredDoJob + 11;
  EXPECT_EQ(request.Request(token, 1), kDoJobResult) << "the DoJob result, not the read's";
  EXPECT_EQ(RequestBytes(token), "token bytes");
  EXPECT_EQ(completion.count, 1);
  EXPECT_EQ(completion.result, kDoJobResult);
  EXPECT_EQ(completion.callsBefore,
            "qemtestjobs SetJob 0x2011 flags 0x0\n"
            "qemtestjobs SetData 0x80001020 flags 0x0 ui4 9\n"
            "qemtestjobs SetData 0xC0000006 flags 0x0 dispatch\n"
            "qemtestjobs SetData 0xF0010001 flags 0x0 ui4 85\n"
            "qemtestjobs SetData 0x800010C0 flags 0x0 bstr dG8gYmUgc3RhbXBlZA==\n"
            "qemtestjobs SetData 0x80001030 flags 0x0 bstr C:\\data\\doc.pdf\n"
            "qemtestjobs SetData 0x800010E0 flags 0x0 i4 0\n"
            "qemtestjobs SetData 0x80000400 flags 0x0 i4 30\n"
            "qemtestjobs SetData 0x80001310 flags 0x0 bstr container 1\n"
            "qemtestjobs SetData 0x800000C0 flags 0x0 bstr AQI=\n"
            "qemtestjobs SetData 0x80000010 flags 0x0 bstr /w==\n"
            "qemtestjobs SetData 0x80000080 flags 0x0 bstr policy 2.999.2.1\n"
            "qemtestjobs DoJob flags 0x80000000 empty\n"
            "qemtestjobs GetData 0x80000130 flags 0x0\n")
      << "the callback runs before the job is closed";
  EXPECT_EQ(Calls(), completion.callsBefore + "qemtestjobs CloseJob flags 0x0\n");
  // The count of 1 is the test's own pointer.
  EXPECT_EQ(object->References(), 1u) << "the module's reference went with the job";

  // Send: job 0x2013, the same items without int400, no answer and no callback.
  EXPECT_EQ(request.Send(), kStoredDoJob + 10);
  EXPECT_EQ(completion.count, 1);
  const std::string sent = Calls();
  // rfind with position 0 can match only at the start, so this checks that the log begins with the
  // SetJob line.
  EXPECT_EQ(sent.rfind("qemtestjobs SetJob 0x2013 flags 0x0\n", 0), 0u) << sent;
  EXPECT_EQ(sent.find("0x80000400"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("GetData"), std::string::npos) << sent;
  // DoJob is followed directly by CloseJob, so nothing is read in between, and the flags are 0
  // because Send takes no argument for them.
  EXPECT_NE(sent.find("qemtestjobs SetData 0x80000080 flags 0x0 bstr policy 2.999.2.1\n"
                      "qemtestjobs DoJob flags 0x0 empty\n"
                      "qemtestjobs CloseJob flags 0x0\n"),
            std::string::npos)
      << sent;
}

// A token that cannot be read is not an error here: the caller gets the DoJob result and has to
// look at the token. The OCSP request, by contrast, returns the failed read.
TEST_F(ModuleRequests, TspRequestWithoutOptionalItems) {
  CqemTspRequest request(&m_module, 0x55);
  request.m_dwParentWindow = 3;
  CqemString token("kept");
  // No answer to read: the token stays, the result stays DoJob's.
  EXPECT_EQ(request.Request(token, 0), kStoredDoJob + 2);
  EXPECT_EQ(RequestBytes(token), "kept");
  EXPECT_EQ(Calls(),
            "qemtestjobs SetJob 0x2011 flags 0x0\n"
            "qemtestjobs SetData 0x80001020 flags 0x0 ui4 3\n"
            "qemtestjobs SetData 0xF0010001 flags 0x0 ui4 85\n"
            "qemtestjobs DoJob flags 0x0 empty\n"
            "qemtestjobs GetData 0x80000130 flags 0x0\n"
            "qemtestjobs CloseJob flags 0x0\n");

  // With a host interface of 0 and nothing else set, no item is sent, so the result is the bare
  // 0x21000000.
  CqemTspRequest none(&m_module, 0);
  // Replaces the job type 0x2011 that Request uses unless told otherwise.
  none.m_lJobType = 0x2012;
  EXPECT_EQ(none.Request(token, 0), kStoredDoJob);
  EXPECT_EQ(Calls(),
            "qemtestjobs SetJob 0x2012 flags 0x0\n"
            "qemtestjobs DoJob flags 0x0 empty\n"
            "qemtestjobs GetData 0x80000130 flags 0x0\n"
            "qemtestjobs CloseJob flags 0x0\n");

  CqemModule unbound;
  CqemTspRequest unloaded(&unbound, 0);
  // As with OCSP, an unbound module is turned down before any call, by Request and Send alike.
  EXPECT_EQ(unloaded.Request(token, 0), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(unloaded.Send(), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(Calls(), "");
}

TEST_F(ModuleRequests, TimeStampTokenFromOpensslTsReply) {
  // A TSA configuration of this test's own, so the PKI's serial file is left alone.
  const fs::path config = m_answers.parent_path() / "tsa_request.cnf";
  std::ofstream(config) << "[tsa]\ndefault_tsa = t\n[t]\nserial = "
                        << (m_answers.parent_path() / "tsa_serial").string()
                        << "\nsigner_cert = " << PkiFile(qem::testing::kTsaCert)
                        << "\ncerts = " << PkiFile(qem::testing::kIntermediateCert)
                        << "\nsigner_key = " << PkiFile(qem::testing::kTsaKey)
                        << "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\n"
                           "digests = sha256\ness_cert_id_alg = sha256\n";
  // openssl ts reads the next serial number from this file and advances it with each reply, so it
  // needs a start value.
  std::ofstream(m_answers.parent_path() / "tsa_serial") << "01\n";
  CqemModule textModule;
  Load(textModule, "qemtestjobs64.so");
  // The command decodes the input that was sent, builds a query from it and lets openssl answer as
  // the time-stamping authority. -cert asks for the signer's certificate in the token, and
  // -token_out writes the bare token without the reply around it.
  setenv("QEM_FIXTURE_DOJOB",
         ("openssl base64 -d -A -in 800010C0.in -out data.bin && "
          "openssl ts -query -data data.bin -sha256 -cert -out query.tsq 2>/dev/null && "
          "openssl ts -reply -config " +
          config.string() + " -queryfile query.tsq -token_out -out 80000130.der 2>/dev/null")
             .c_str(),
         1);
  const std::string data = "Quillbox document to be time-stamped\n";
  const fs::path dataFile = m_answers.parent_path() / "stamped.txt";
  // The same bytes go to a file, because openssl verifies the token against a document on disk.
  std::ofstream(dataFile) << data;
  const CqemString input(data.c_str());
  // One module gives the token as bytes, the other as base64 text; both have to end as DER that
  // openssl accepts.
  for (CqemModule* module : {&m_module, &textModule}) {
    CqemTspRequest request(module, 0);
    request.m_pInputData = &input;
    CqemString token;
    // The input data is the only item, hence the 1 added.
    ASSERT_EQ(request.Request(token, 0), kStoredDoJob + 1);
    const fs::path file = m_answers.parent_path() / "received_token.der";
    ASSERT_EQ(token.SaveFile(file.c_str(), CREATE_ALWAYS), QEM_S_OK);
    // -token_in matches the bare token written above; without it openssl would expect a whole
    // reply. The intermediate is passed as untrusted, so it only helps to build the chain to the
    // root.
    const auto check = qem::testing::RunCommand(
        {"openssl", "ts", "-verify", "-token_in", "-in", file.string(), "-data", dataFile.string(),
         "-CAfile", PkiFile(qem::testing::kRootRsaCert), "-untrusted",
         PkiFile(qem::testing::kIntermediateCert)});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("Verification: OK"), std::string::npos) << check.output;
  }
}

}  // namespace
