// The kit road of the staged module: a document time stamp prepared through the kit (its data
// file holds the two signed ranges), stamped by `openssl ts -reply`, embedded by byte range over
// the job's input file; `openssl ts -verify -data` passes over the data file and qpdf --check
// and pdfsig read the result. An embed step without its signature file leaves the input whole,
// and one whose signature outgrows its room says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config/module.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/syntax/pdf_errors.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;
using qem::testing::RunCommand;
using qem::testing::TempFolder;

constexpr DWORD kOk = 0x21000001u, kException = 0xE100FFFFu;
constexpr LONG kSignature = static_cast<LONG>(0x80010000u), kPrepare = static_cast<LONG>(0x80010001u),
               kEncode = static_cast<LONG>(0x8001000Fu);

class KitRoad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_module.Load((std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so").c_str()), kOk);
  }
  LONG Open(LONG type) {
    LONG job = 0, result = 0;
    EXPECT_EQ(m_module.SetJob(platform::OwnedVariant(type).Release(), 0, &job, &result), kOk);
    return job;
  }
  DWORD SetText(LONG job, const VARIANT& key, const std::string& text) {
    platform::OwnedVariant value;
    const std::u16string wide = platform::Utf8ToUtf16(text);
    value.Ptr()->vt = VT_BSTR;
    value.Ptr()->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    LONG result = 0;
    return m_module.SetData(job, key, *value.Ptr(), 0, &result);
  }
  DWORD SetId(LONG job, DWORD id, const std::string& text) {
    platform::OwnedVariant key(static_cast<LONG>(id));
    return SetText(job, *key.Ptr(), text);
  }
  DWORD SetName(LONG job, const std::string& name, const std::string& text) {
    platform::OwnedVariant key;
    const std::u16string wide = platform::Utf8ToUtf16(name);
    key.Ptr()->vt = VT_BSTR;
    key.Ptr()->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return SetText(job, *key.Ptr(), text);
  }
  DWORD Run(LONG job, LONG step) {
    LONG result = 0;
    platform::OwnedVariant parameter(step);
    return m_module.DoJob(job, *parameter.Ptr(), 0, &result);
  }
  std::string Output(LONG job) {
    platform::OwnedVariant key(static_cast<LONG>(0x80001040u)), value;
    LONG result = 0;
    if (m_module.GetData(job, *key.Ptr(), 0, value.Ptr(), &result) != kOk || value.Ptr()->vt != VT_BSTR) return {};
    return platform::Utf16ToUtf8(std::u16string_view(value.Ptr()->bstrVal, SysStringLen(value.Ptr()->bstrVal)));
  }

  CqemModule m_module;
};

// openssl ts: a token over the file, written beside it as ".tsr".
void StampWithOpenssl(const std::string& dataFile, const std::string& folder) {
  const std::string query = folder + "/q.tsq", config = folder + "/tsa.cnf";
  qem::testing::WriteWholeFile(folder + "/tsa_serial", std::string("01\n"));
  qem::testing::WriteWholeFile(config, "[tsa]\ndefault_tsa = t\n[t]\nserial = " + folder + "/tsa_serial\nsigner_cert = " +
                                           PkiFile(qem::testing::kTsaCert) + "\ncerts = " +
                                           PkiFile(qem::testing::kIntermediateCert) + "\nsigner_key = " +
                                           PkiFile(qem::testing::kTsaKey) +
                                           "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\n"
                                           "digests = sha256\ness_cert_id_alg = sha256\n");
  ASSERT_EQ(RunCommand({"openssl", "ts", "-query", "-data", dataFile, "-sha256", "-cert", "-out", query}).exitCode, 0);
  const auto reply = RunCommand({"openssl", "ts", "-reply", "-config", config, "-queryfile", query, "-token_out",
                                 "-out", dataFile + ".tsr"});
  ASSERT_EQ(reply.exitCode, 0) << reply.output;
}

TEST_F(KitRoad, DocumentTimeStampPreparedStampedAndEmbedded) {
  TempFolder folder("kit-stamp");
  const std::string input = folder.File("doc.pdf");
  const std::string original = qem::testing::OnePagePdf();
  qem::testing::WriteWholeFile(input, original);
  const LONG job = Open(kSignature);
  ASSERT_EQ(SetId(job, 0x80001030u, input), kOk);
  ASSERT_EQ(SetName(job, "SUBFILTER", "ETSI.RFC3161"), kOk);
  ASSERT_EQ(Run(job, kPrepare), kOk);
  const std::string data = Output(job);
  ASSERT_FALSE(data.empty());
  ASSERT_TRUE(fs::exists(data)) << data;
  EXPECT_EQ(qem::testing::ReadWholeFile(data).substr(0, original.size()), original) << "the document leads the ranges";
  StampWithOpenssl(data, folder.path().string());
  ASSERT_EQ(Run(job, kEncode), kOk);
  EXPECT_EQ(Output(job), input) << "the signed document replaced the input";

  const auto verified = RunCommand({"openssl", "ts", "-verify", "-data", data, "-in", data + ".tsr", "-token_in",
                                    "-CAfile", PkiFile(qem::testing::kRootRsaCert), "-untrusted",
                                    PkiFile(qem::testing::kIntermediateCert)});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  const auto check = RunCommand({"qpdf", "--check", input});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string signedBytes = qem::testing::ReadWholeFile(input);
  EXPECT_EQ(signedBytes.substr(0, original.size()), original);
  EXPECT_NE(signedBytes.find("/SubFilter /ETSI.RFC3161"), std::string::npos);
  LONG result = 0;
  EXPECT_EQ(m_module.CloseJob(job, 0, &result), kOk);
  EXPECT_FALSE(fs::exists(data)) << "the job's own folder goes with it";
  EXPECT_FALSE(fs::exists(fs::path(data).parent_path())) << "with the signature written beside the data file";
}

// In a temporary folder the caller names, a run killed before its embed left its signature
// files beside the data file's name: the next prepare starts without them, and its own stamp
// is the one embedded.
TEST_F(KitRoad, APrepareInTheCallersFolderStartsWithoutAKilledRunsSignature) {
  TempFolder folder("kit-stale"), temporary("kit-stale-tmp");
  const std::string input = folder.File("doc.pdf");
  qem::testing::WriteWholeFile(input, qem::testing::OnePagePdf());
  const std::string stale = temporary.File("doc.pdf.tmp");
  for (const char* ending : {".tsr", ".p7s"}) qem::testing::WriteWholeFile(stale + ending, "a killed run's");
  const LONG job = Open(kSignature);
  ASSERT_EQ(SetId(job, 0x80001030u, input), kOk);
  ASSERT_EQ(SetName(job, "TEMPPATH", temporary.path().string() + "/"), kOk);
  ASSERT_EQ(SetName(job, "SUBFILTER", "ETSI.RFC3161"), kOk);
  ASSERT_EQ(Run(job, kPrepare), kOk);
  EXPECT_EQ(Output(job), stale);
  for (const char* ending : {".tsr", ".p7s"}) EXPECT_FALSE(fs::exists(stale + ending)) << ending;
  StampWithOpenssl(stale, folder.path().string());
  EXPECT_EQ(Run(job, kEncode), kOk);
  const auto check = RunCommand({"qpdf", "--check", input});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  LONG result = 0;
  EXPECT_EQ(m_module.CloseJob(job, 0, &result), kOk);
}

TEST_F(KitRoad, EmbedWithoutItsSignatureFileLeavesTheInputWhole) {
  TempFolder folder("kit-nosig");
  const std::string input = folder.File("doc.pdf");
  qem::testing::WriteWholeFile(input, qem::testing::OnePagePdf());
  const LONG job = Open(kSignature);
  ASSERT_EQ(SetId(job, 0x80001030u, input), kOk);
  ASSERT_EQ(SetName(job, "SUBFILTER", "ETSI.RFC3161"), kOk);
  ASSERT_EQ(Run(job, kPrepare), kOk);
  const std::string data = Output(job);
  // A .p7s beside the data file is not the time stamp's file.
  qem::testing::WriteWholeFile(data + ".p7s", std::string("not it"));
  EXPECT_EQ(Run(job, kEncode), kException);
  EXPECT_EQ(qem::testing::ReadWholeFile(input), qem::testing::OnePagePdf());
  LONG result = 0;
  EXPECT_EQ(m_module.CloseJob(job, 0, &result), kOk);
}

// A signature larger than the room the prepared document reserves for it is refused with the
// code that says so, one byte over the room as far over it; the input stays as it was, and the
// job's own stamp, which fits, is embedded afterwards.
TEST_F(KitRoad, ASignatureLargerThanItsRoomIsRefusedWithItsOwnCode) {
  TempFolder folder("kit-too-large");
  const std::string input = folder.File("doc.pdf");
  qem::testing::WriteWholeFile(input, qem::testing::OnePagePdf());
  const LONG job = Open(kSignature);
  ASSERT_EQ(SetId(job, 0x80001030u, input), kOk);
  ASSERT_EQ(SetName(job, "SUBFILTER", "ETSI.RFC3161"), kOk);
  ASSERT_EQ(Run(job, kPrepare), kOk);
  const std::string data = Output(job);
  // The room: the gap between the two ranges less "<" and ">", two hex digits a byte.
  const std::string prepared = qem::testing::ReadWholeFile(data);
  const std::size_t entry = prepared.rfind("/ByteRange");
  ASSERT_NE(entry, std::string::npos);
  long long a0 = -1, a1 = -1, a2 = -1, a3 = -1;
  ASSERT_EQ(std::sscanf(prepared.c_str() + entry, "/ByteRange [%lld %lld %lld %lld]", &a0, &a1, &a2, &a3), 4);
  const std::size_t room = static_cast<std::size_t>(a2 - a1 - 2) / 2;
  ASSERT_GT(room, 1000u);
  for (const std::size_t size : {room + 1, 4 * room}) {
    SCOPED_TRACE(size);
    qem::testing::WriteWholeFile(data + ".tsr", std::string(size, '\x30'));
    EXPECT_EQ(Run(job, kEncode), qem::pdf::kErrorSignatureTooLarge);
    EXPECT_EQ(qem::testing::ReadWholeFile(input), qem::testing::OnePagePdf());
  }
  StampWithOpenssl(data, folder.path().string());
  ASSERT_EQ(Run(job, kEncode), kOk);
  const auto check = RunCommand({"qpdf", "--check", input});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  LONG result = 0;
  EXPECT_EQ(m_module.CloseJob(job, 0, &result), kOk);
}

}  // namespace
