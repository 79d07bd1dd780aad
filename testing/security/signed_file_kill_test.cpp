// A writer of a signed file killed (SIGKILL) at random moments, round after round, one case per
// road: the signing job's .p7s, the PDF of the embed step, a tender package saved in place and a
// bid saved over its target. After every kill the target is the old file or a complete new one,
// checked by the peers that read it (openssl cms -verify, qpdf --check and pdfsig, unzip -t, the
// GAEB reader); after the next write that ends no temporary file is left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/gaeb/daxml/gxml_document.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/killed_writer.h"
#include "testing/pki/test_pki.h"
#include "testing/sanitizer_runtime.h"
#include "testing/zip_archives.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

// 100 kills per road land in every step of a write; a sanitized writer takes about 200 ms to
// start, so that build kills fewer to stay within its budget.
int Rounds() { return qem::testing::SanitizedBuild() ? 30 : 100; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The writer's command line for a road and its arguments (the ready file is appended).
std::string WriterLine(const std::vector<std::string>& arguments) {
  std::string line = Quoted(QEM_SIGNED_FILE_WRITER);
  for (const std::string& argument : arguments) line += " " + Quoted(argument);
  return line;
}

// One write that ends, as the next run of the program does.
void WriteOnce(const std::vector<std::string>& arguments, const std::string& ready) {
  std::vector<std::string> line = {QEM_SIGNED_FILE_WRITER, "once"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  line.push_back(ready);
  const auto run = RunCommand(line);
  ASSERT_EQ(run.exitCode, 0) << run.output;
}

// Everything in folder but the names given: what a writer left beside its target.
std::vector<std::string> Others(const std::string& folder, const std::vector<std::string>& kept) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) others.push_back(name);
  }
  return others;
}

class SignedFileKilled : public ::testing::Test {
 protected:
  void SetUp() override {
    m_inputs = qem::testing::FreshTempPath("killed-inputs").string();
    m_folder = qem::testing::FreshTempPath("killed-target").string();
    fs::create_directories(m_inputs);
    fs::create_directories(m_folder);
    // What a killed writer leaves in its temporary folder (the Qt settings' marker folder, say)
    // stays in the test's own, which goes with the test program.
    const std::string temporary = qem::testing::FreshTempPath("killed-tmp").string();
    fs::create_directories(temporary);
    const char* own = std::getenv("TMPDIR");
    m_savedTmpdir = own ? own : "";
    setenv("TMPDIR", temporary.c_str(), 1);
  }
  void TearDown() override {
    if (m_savedTmpdir.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", m_savedTmpdir.c_str(), 1);
    }
  }

  // Kills the writer of target `rounds` times, checking the target after each kill; then a
  // write that ends leaves the folder with the target alone. Kills that left a temporary file
  // show they landed inside writes.
  void KillAndCheck(const std::vector<std::string>& arguments, const std::string& target,
                    std::chrono::microseconds maxDelay, const std::function<void()>& whole) {
    int leftBeside = 0;
    const std::string name = fs::path(target).filename().string();
    qem::testing::KillWhileWriting(
        WriterLine(arguments), m_inputs + "/ready", Rounds(), maxDelay, [](int) {},
        [&](int) {
          ASSERT_TRUE(fs::exists(target)) << "the old file stays until the new one replaces it";
          whole();
          leftBeside += !Others(m_folder, {name}).empty();
        });
    if (HasFatalFailure()) return;
    EXPECT_GT(leftBeside, 0) << "no kill landed inside a write";
    WriteOnce(arguments, m_inputs + "/ready-once");
    whole();
    EXPECT_EQ(Others(m_folder, {name}), std::vector<std::string>{}) << "left beside the target";
  }

  std::string Input(const std::string& name) const { return m_inputs + "/" + name; }
  std::string Target(const std::string& name) const { return m_folder + "/" + name; }

  std::string m_inputs, m_folder, m_savedTmpdir;
};

// Two attached signatures over different contents, made by openssl; the job's writer saves
// them in turn.
TEST_F(SignedFileKilled, TheSigningJobsP7sIsTheOldOrTheNewSignature) {
  const std::string contents[] = {std::string(600000, 'a'), std::string(600001, 'b')};
  for (int i = 0; i < 2; ++i) {
    const std::string data = Input("content" + std::to_string(i));
    qem::testing::WriteWholeFile(data, contents[i]);
    const auto made = RunCommand({"openssl", "cms", "-sign", "-binary", "-nodetach", "-md", "sha256",
                                  "-in", data, "-signer", PkiFile(qem::testing::kSignerCert), "-inkey",
                                  PkiFile(qem::testing::kSignerKey), "-certfile",
                                  PkiFile(qem::testing::kIntermediateCert), "-outform", "DER", "-out",
                                  Input("signed" + std::to_string(i) + ".p7s")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  const std::string target = Target("document.txt.p7s");
  const std::vector<std::string> arguments = {"p7s", Input("signed0.p7s"), Input("signed1.p7s"), target};
  WriteOnce(arguments, Input("ready-once"));
  KillAndCheck(arguments, target, 40ms, [&] {
    const std::string out = Input("verified");
    const auto verified = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", target,
                                      "-CAfile", PkiFile(qem::testing::kRootRsaCert), "-out", out});
    ASSERT_EQ(verified.exitCode, 0) << verified.output;
    const std::string content = qem::testing::ReadWholeFile(out);
    EXPECT_TRUE(content == contents[0] || content == contents[1]) << content.size() << " bytes";
  });
}

// A prepared document with an empty signature field and two signatures over it: the embed
// step's inserter writes the signed document in turn with each.
TEST_F(SignedFileKilled, TheEmbedStepsPdfIsTheOldOrTheNewSignedDocument) {
  const std::string prepared = Input("document.pdf.tmp");
  const auto made = RunCommand({"python3", QEM_MAKE_PREPARED_PDF, prepared, "100000"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  for (const char* digest : {"sha256", "sha512"}) {
    const auto signed_ = RunCommand({"openssl", "cms", "-sign", "-binary", "-md", digest, "-in", prepared,
                                     "-signer", PkiFile(qem::testing::kSignerCert), "-inkey",
                                     PkiFile(qem::testing::kSignerKey), "-certfile",
                                     PkiFile(qem::testing::kIntermediateCert), "-outform", "DER", "-out",
                                     Input(std::string(digest) + ".p7s")});
    ASSERT_EQ(signed_.exitCode, 0) << signed_.output;
  }
  const std::string target = Target("document.pdf");
  const std::vector<std::string> arguments = {"seal", prepared, Input("sha256.p7s"), Input("sha512.p7s"), target};
  WriteOnce(arguments, Input("ready-once"));
  KillAndCheck(arguments, target, 20ms, [&] {
    const auto checked = RunCommand({"qpdf", "--check", target});
    ASSERT_EQ(checked.exitCode, 0) << checked.output;
    const auto signatures = RunCommand({"pdfsig", target});
    EXPECT_NE(signatures.output.find("Signature Validation: Signature is Valid."), std::string::npos)
        << signatures.output;
  });
}

// A document with an empty signature field, prepared and signed once: the PDF library's embed,
// which the connector's driver and the batch signer run, writes the signed document again and
// again.
TEST_F(SignedFileKilled, TheDriversEmbedIsTheOldOrTheNewSignedDocument) {
  const std::string input = Input("in.pdf");
  qem::testing::WriteWholeFile(
      input, qem::testing::ClassicPdf(
                 {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] /Contents 5 0 R >>",
                  "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect [0 0 0 0] /F 132 /P 3 0 R >>",
                  "<< /Length 29 >>\nstream\n" + std::string("0 0 m 10 10 l S\n1 1 m 9 9 l S") + "\nendstream"}));
  const std::string base = Input("B"), work = Input("work");
  fs::create_directories(work);
  const auto prepared = RunCommand({QEM_SIGNED_FILE_WRITER, "once", "prepare", input, base, work, Input("ready-prepare")});
  ASSERT_EQ(prepared.exitCode, 0) << prepared.output;
  const auto signed_ = RunCommand({"openssl", "cms", "-sign", "-binary", "-in", base + ".tmp", "-outform", "DER",
                                   "-out", base + ".tmp.p7s", "-signer", PkiFile(qem::testing::kSignerCert),
                                   "-inkey", PkiFile(qem::testing::kSignerKey), "-nosmimecap"});
  ASSERT_EQ(signed_.exitCode, 0) << signed_.output;
  const std::string target = Target("document.pdf");
  const std::vector<std::string> arguments = {"embed", base, target, work};
  WriteOnce(arguments, Input("ready-once"));
  // The embed reads and prepares before it writes: the sanitizer build takes longer to get there.
  KillAndCheck(arguments, target, qem::testing::SanitizedBuild() ? 30ms : 5ms, [&] {
    const auto checked = RunCommand({"qpdf", "--check", target});
    ASSERT_EQ(checked.exitCode, 0) << checked.output;
    const auto signatures = RunCommand({"pdfsig", target});
    EXPECT_NE(signatures.output.find("Signature Validation: Signature is Valid."), std::string::npos)
        << signatures.output;
  });
}

// A run killed between its signature and its embed leaves B.tmp, B.tmp.idx and B.tmp.p7s; its
// embed may have been killed as well, leaving work files in the temporary folder. The next run
// prepares the document as the user changed it since: it starts without the killed run's
// signature, so the signature file is only its own, the signed PDF holds that one signature, and
// the killed runs' work files are gone once it has ended.
TEST_F(SignedFileKilled, ARunKilledBetweenSignAndEmbedLendsTheNextRunNothing) {
  const auto document = [](const std::string& drawing) {
    return qem::testing::ClassicPdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] /Contents 5 0 R >>",
         "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect [0 0 0 0] /F 132 /P 3 0 R >>",
         "<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream"});
  };
  const std::string input = Input("in.pdf"), base = Input("B"), work = Input("work");
  const std::string target = Target("document.pdf");
  fs::create_directories(work);
  const auto prepare = [&](const std::string& ready) {
    const auto prepared = RunCommand({QEM_SIGNED_FILE_WRITER, "once", "prepare", input, base, work, Input(ready)});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.output;
  };
  const auto sign = [&] {
    const auto signed_ = RunCommand({"openssl", "cms", "-sign", "-binary", "-in", base + ".tmp", "-outform", "DER",
                                     "-out", base + ".tmp.p7s", "-signer", PkiFile(qem::testing::kSignerCert),
                                     "-inkey", PkiFile(qem::testing::kSignerKey), "-nosmimecap"});
    ASSERT_EQ(signed_.exitCode, 0) << signed_.output;
  };
  qem::testing::WriteWholeFile(input, document("0 0 m 10 10 l S"));
  prepare("ready-first");
  sign();
  // Rounds of kills until one landed inside an embed's work: on a loaded machine the writer may
  // not get that far within a round's delay for many rounds.
  for (int batch = 0; batch < 10 && qem::testing::FilesStartingWith(work, "sig2") == 0; ++batch) {
    qem::testing::KillWhileWriting(WriterLine({"embed", base, target, work}), Input("ready-killed"), 20, 20ms,
                                   [](int) {}, [](int) {});
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(fs::exists(base + ".tmp.p7s")) << "the killed run's signature is there";
  EXPECT_GT(qem::testing::FilesStartingWith(work, "sig2"), 0u) << "kills landed inside the embeds' work";

  qem::testing::WriteWholeFile(input, document("0 0 m 10 10 l S\n1 1 m 9 9 l S"));
  prepare("ready-next");
  EXPECT_FALSE(fs::exists(base + ".tmp.p7s")) << "the next prepare starts without it";
  sign();
  WriteOnce({"embed", base, target, work}, Input("ready-once"));
  EXPECT_EQ(qem::testing::FilesStartingWith(work, "sig2"), 0u) << "the killed runs' work files are gone";
  const auto checked = RunCommand({"qpdf", "--check", target});
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
  const auto signatures = RunCommand({"pdfsig", target});
  EXPECT_NE(signatures.output.find("Signature Validation: Signature is Valid."), std::string::npos)
      << signatures.output;
  std::size_t count = 0;
  for (std::size_t at = 0; (at = signatures.output.find("Signature #", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 1u) << signatures.output;
  const auto printed = RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", base + ".tmp.p7s"});
  std::size_t signers = 0;
  for (std::size_t at = 0; (at = printed.output.find("signatureAlgorithm:", at)) != std::string::npos; ++at)
    ++signers;
  EXPECT_EQ(signers, 1u) << "the signature file holds one signer";
}

// A package with a large entry that the writer replaces and saves in place.
TEST_F(SignedFileKilled, ATenderPackageSavedInPlaceIsTheOldOrTheNewArchive) {
  const std::string package = Target("tender.tenmark");
  const std::string work = Input("work");
  fs::create_directories(work);
  qem::testing::MakeZip(package, {{"content.xml", "<content/>"}, {"big.bin", std::string(400000, 'A')}});
  const std::vector<std::string> arguments = {"tenmark", package, work + "/"};
  KillAndCheck(arguments, package, 60ms, [&] {
    const auto tested = RunCommand({"unzip", "-t", "-qq", package});
    ASSERT_EQ(tested.exitCode, 0) << tested.output;
    const auto listed = RunCommand({"unzip", "-Z1", package});
    EXPECT_TRUE(listed.output == "content.xml\nbig.bin\n" || listed.output == "big.bin\ncontent.xml\n")
        << listed.output;
  });
}

// A bid of 2,000 items saved over its target with one price changed each time.
TEST_F(SignedFileKilled, ABidSavedOverItsTargetIsTheOldOrTheNewBid) {
  const std::string bills = Input("bills");
  const auto made = RunCommand({"python3", QEM_MAKE_TENDER, bills, "10", "200", "--formats", "x84"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string target = Target("bid.x84");
  fs::copy_file(bills + "/bid.x84", target);
  const std::vector<std::string> arguments = {"tendrix", bills + "/bid.x84", target};
  KillAndCheck(arguments, target, 60ms, [&] {
    platform::gaeb::GXML_GAEB back;
    ASSERT_TRUE(back.Read(target)) << "the bid reads whole";
    const platform::gaeb::GaebElement* item = back.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item");
    ASSERT_NE(item, nullptr);
  });
}

}  // namespace
