// One verdict on every road: each kind of signed PDF the tests make (outside-made ones, broken
// values in the form and outside it, an empty field, a placeholder of zeros, a second signer)
// through the connector's 0x2101, through its split 0x2202 followed by 0x2100, and through the
// viewer's field verification on the staged road; all three must give the same class (valid,
// not valid or refused, no signature), and that class must be a strict validator's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connector/tests/staged_road.h"
#include "pdf/document/dictionary.h"
#include "pdf/kit/secure_api.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/signed_pdfs.h"
#include "viewer/doc/tiff_doc.h"

namespace {

using qem::testing::StagedRoad;

// kNotValid: a signature that does not hold, or a document refused as damaged.
enum class Verdict { kValid, kNotValid, kNoSignature, kNone };

std::string VerdictName(Verdict v) {
  switch (v) {
    case Verdict::kValid: return "valid";
    case Verdict::kNotValid: return "not valid";
    case Verdict::kNoSignature: return "no signature";
    case Verdict::kNone: return "no verdict";
  }
  return "?";
}

constexpr DWORD kVerifyReportJob = 0x2101, kSplitJob = 0x2202, kVerifyFileJob = 0x2100;
constexpr DWORD kInputDataItem = 0x800010C0u, kFileKindItem = 0x80001070u, kInputItem = 0x80001030u,
                kSignatureFileItem = 0x80001050u, kFlagsItem = 0x80001060u, kCountItem = 0x80002002u;
constexpr DWORD kOkWord = 0x21000001u, kNoSignerWord = 0xE1002001u;
constexpr LONG kPdfKind = 16, kSplitPdfKind = 0x1004, kSplitFiles = 7;

bool FailedWord(DWORD word) { return word == 0 || (word >> 30) == 3; }

Verdict OfWord(DWORD word) {
  if (word == kNoSignerWord) return Verdict::kNoSignature;
  return FailedWord(word) ? Verdict::kNotValid : Verdict::kValid;
}

std::string Base64Of(const std::string& path) {
  std::string text = qem::testing::RunCommand({"openssl", "base64", "-A", "-in", path}).output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class VerdictRoads : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"),
                                          (qem::testing::TestTempDir() / "verdict-road").string());
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
  }

  // Job 0x2101 over the document handed over as data: "no signature" only with a count of 0.
  static Verdict ByReport(const std::string& path) {
    std::string count;
    const DWORD answer = s_road->Run(kVerifyReportJob, {{kInputDataItem, Base64Of(path)}, {kFileKindItem, kPdfKind}},
                                     [&] { count = s_road->Item(kCountItem); });
    if (answer == kNoSignerWord && count == "0") return Verdict::kNoSignature;
    return FailedWord(answer) ? Verdict::kNotValid : Verdict::kValid;
  }

  // Job 0x2202 beside the document (its answer kept in split), then 0x2100 over the files it
  // wrote.
  static Verdict BySplit(const std::string& path, DWORD& split) {
    split = s_road->Run(kSplitJob, {{kInputItem, path}, {kFileKindItem, kSplitPdfKind}, {kFlagsItem, kSplitFiles}});
    if (split != kOkWord) {
      EXPECT_FALSE(std::filesystem::exists(path + ".tmp.p7s")) << "nothing is written for a refused split";
      return OfWord(split);
    }
    return OfWord(s_road->Run(kVerifyFileJob, {{kInputItem, path + ".tmp"}, {kSignatureFileItem, path + ".tmp.p7s"}}));
  }

  // The viewer's verification of every field it lists: the worst of them; none listed is no
  // signature; a PDF it refuses to open is refused as damaged.
  static Verdict ByViewer(const std::string& path) {
    CQemTiffDoc viewer;
    CQemTiffDoc::Host host;
    host.loadText = [](UINT id) { return "text " + std::to_string(id); };
    viewer.SetHost(host);
    if (!viewer.OnOpenDocument(path)) return Verdict::kNotValid;
    std::vector<CPDFvDictionary*> fields;
    viewer.PdfReader().GetSignatureFields(fields);
    if (fields.empty()) return viewer.HasSignatures() ? Verdict::kNone : Verdict::kNoSignature;
    Verdict worst = Verdict::kValid;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      viewer.VerifySelectedSignature(static_cast<int>(k) + 1);
      const CqemSigReportEntry* entry = viewer.Report().FindEntry(CqemSigReport::kLinkField + static_cast<int>(k));
      if (!entry || !entry->verified) return Verdict::kNone;
      const Verdict one = OfWord(entry->status);
      if (one != Verdict::kValid) worst = one == Verdict::kNotValid || worst == Verdict::kValid ? one : worst;
    }
    return worst;
  }

  static inline std::unique_ptr<StagedRoad> s_road;
};

TEST_F(VerdictRoads, EveryKindOfSignedPdfGetsOneVerdictOnAllThreeRoads) {
  ASSERT_TRUE(CqemSecureApi::Instance().Load());
  qem::testing::TempFolder folder("verdict-roads");
  const std::string dir = folder.path().string();
  struct Row {
    std::string name, path;
    Verdict expected;
    bool valueUnreadable = false;  // refused by the split itself, as the other roads refuse it
  };
  std::vector<Row> rows;
  for (const auto& c : qem::testing::MakeOutsideSignedPdfs(dir)) {
    const bool valid = std::all_of(c.valid.begin(), c.valid.end(), [](bool v) { return v; });
    rows.push_back({c.name, c.path, valid ? Verdict::kValid : Verdict::kNotValid, c.valueUnreadable});
  }
  const auto write = [&](const std::string& name, const std::string& bytes) {
    qem::testing::WriteWholeFile(folder.File(name), bytes);
    return folder.File(name);
  };
  using qem::testing::SignedVariant;
  const auto variant = [&](const std::string& name, SignedVariant v) {
    return write(name, qem::testing::OpensslSignedVariant(dir, v));
  };
  rows.push_back({"a value byte in the zero padding that is no hex digit",
                  variant("padding-not-hex.pdf", SignedVariant::kPaddingNotHex), Verdict::kNotValid, true});
  // A signature dictionary that no field holds is no part of the document, as outside
  // validators find; in a file without a catalog there is no document to hold it.
  rows.push_back({"a signature no field holds", variant("orphan.pdf", SignedVariant::kOrphan), Verdict::kNoSignature});
  rows.push_back({"a signature no field holds, its value byte no hex digit",
                  variant("orphan-not-hex.pdf", SignedVariant::kOrphanNotHex), Verdict::kNoSignature});
  std::string rootless = qem::testing::OpensslSignedVariant(dir, SignedVariant::kOrphanNotHex);
  rootless.replace(rootless.rfind("/Root 1 0 R"), 11, "/Info 1 0 R");
  rows.push_back({"a file without a catalog, its value byte no hex digit", write("rootless.pdf", rootless),
                  Verdict::kNotValid, true});
  rows.push_back({"no signature field", write("unsigned.pdf", qem::testing::UnsignedPdf(false)), Verdict::kNoSignature});
  rows.push_back({"an empty signature field", write("empty-field.pdf", qem::testing::UnsignedPdf(true)),
                  Verdict::kNoSignature});
  rows.push_back({"a placeholder of zeros", variant("unfilled.pdf", SignedVariant::kUnfilled), Verdict::kNoSignature});
  rows.push_back({"a signature, then a placeholder of zeros in a second field",
                  variant("signed-then-unfilled.pdf", SignedVariant::kSignedThenUnfilled), Verdict::kValid});
  rows.push_back({"a second signature by another signer", variant("second-signer.pdf", SignedVariant::kSecondSigner),
                  Verdict::kValid});

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DWORD splitWord = 0;
    const Verdict report = ByReport(row.path), split = BySplit(row.path, splitWord), viewer = ByViewer(row.path);
    EXPECT_EQ(VerdictName(report), VerdictName(row.expected)) << "0x2101";
    EXPECT_EQ(VerdictName(split), VerdictName(row.expected)) << "0x2202 and 0x2100";
    EXPECT_EQ(VerdictName(viewer), VerdictName(row.expected)) << "the viewer";
    // A value that cannot be read is never written out for 0x2100 to guess at.
    if (row.valueUnreadable) {
      EXPECT_EQ(splitWord, 0xE1002000u) << std::hex << splitWord;
    }
    // Without a signature there is nothing to write: no placeholder's zeros as a .p7s.
    if (row.expected == Verdict::kNoSignature) {
      EXPECT_EQ(splitWord, kNoSignerWord) << std::hex << splitWord;
    }
  }
}

}  // namespace
