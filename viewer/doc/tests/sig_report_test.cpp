// The signature report's text: summaries by flags and counts, the PDF section with its links,
// page links and time stamps, links left out when verification is off, and the icons.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "viewer/doc/sig_report.h"
#include "viewer/doc/tiff_doc.h"

namespace {

// The test's own text table, handed to GetReportText as its loader. An id without a case comes
// back as "t" and its number, so a test can read in the report which id was picked. The report
// fills the placeholders: "<%cmd%>page %page%<A>" comes out as "<A:503>page 3<A>".
std::string ReportTextOf(UINT id) {
  switch (id) {
    case 2509: return "pdf %1";
    case 2512: return "pdf %1 detached one";
    case 2529: return "by %1";
    case 2530: return "at %1";
    case 2533: return "<%cmd%>page %page%<A>";
    case 2534: return "<%cmd%>verify<A>";
    case 1340: return "unknown";
    case 1341: return "\r\nstamped.";
    case 1342: return "check <U><%cmd%>now<A><U>!";
    default: return "t" + std::to_string(id);
  }
}

// GetEntry with true creates the entry when the id is new, so its result is used without a null
// check. The reference points at the report's own entry; a caller can go on setting fields through
// it.
CqemSigReportEntry& AddField(CqemSigReport& report, int id, const char* subFilter, const char* name) {
  CqemSigReportEntry& entry = *report.GetEntry(id, true);
  entry.subFilter = subFilter;
  entry.signerName = name;
  return entry;
}

TEST(SigReport, PdfSectionWithTimeStampAndPageLinks) {
  CqemSigReport report;
  report.m_bPdf = true;
  // More than one page is needed for page links to appear; the end of this test sets the count to
  // 1 and the link goes.
  report.m_nPageCount = 5;
  AddField(report, 201, "/adbe.pkcs7.detached", "Erika");
  CqemSigReportEntry& visible = AddField(report, 202, "/ETSI.CAdES.detached", "");
  visible.visible = true;
  visible.page = 3;
  AddField(report, 203, CqemSigReport::kTimeStampSubFilter, "Zeitstempel");
  const std::string text = report.GetReportText(ReportTextOf, true);
  // rfind with position 0 can match only at the start, so this tests the beginning of the report.
  // Three entries give "pdf 2" because the time stamp is counted apart; it adds the "stamped."
  // text instead.
  EXPECT_EQ(text.rfind("<B>pdf 2\r\nstamped.<B>\n", 0), 0u) << text;
  // Entry 201 has a name but no signing time, so the time falls back to text 1340, "unknown".
  // Entry 202 below shows the same fallback for an empty name.
  EXPECT_NE(text.find("\n\n<A:201><I:1><A>by Erika\nat unknown\nt2520\n<A:201>verify<A>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("<A:202><I:1><A>by unknown"), std::string::npos);
  EXPECT_NE(text.find("<A:503>page 3<A>"), std::string::npos) << "page 3 links to 503";
  // The link inside text 1342 leads to 203, the time stamp's own entry, and not to one of the two
  // signatures.
  EXPECT_NE(text.find("check <U><A:203>now<A><U>!"), std::string::npos) << text;

  // Without verification the heads are plain icons; page and time-stamp links stay.
  const std::string plain = report.GetReportText(ReportTextOf, false);
  EXPECT_EQ(plain.find("<A:201>"), std::string::npos) << plain;
  EXPECT_NE(plain.find("<A:503>page 3<A>"), std::string::npos);
  EXPECT_NE(plain.find("<A:203>"), std::string::npos);
  // One page: no page link.
  report.m_nPageCount = 1;
  EXPECT_EQ(report.GetReportText(ReportTextOf, true).find("<A:503>"), std::string::npos);
}

TEST(SigReport, SummariesAndCounts) {
  CqemSigReport report;
  // A report with no flags and no entries still yields a heading. Comparing the whole text shows
  // that nothing follows it.
  EXPECT_EQ(report.GetReportText(ReportTextOf, true), "<B>t2501<B>");
  report.m_bDetached = true;
  // No entry exists yet, but the detached flag alone brings a section whose links lead to id 100.
  EXPECT_NE(report.GetReportText(ReportTextOf, true).find("<B>t2502<B>\n\n<A:100><I:1><A>t2518\n<A:100>verify<A>"),
            std::string::npos);
  // Once entry 100 is marked verified and a signer stands at 101, the heading changes from text
  // 2502 to 2503.
  report.GetEntry(100, true)->verified = true;
  report.GetEntry(101, true)->signerName = "Erika";
  EXPECT_NE(report.GetReportText(ReportTextOf, true).find("<B>t2503<B>"), std::string::npos);
  // Only time stamps in the PDF and one detached signature: the count is written "N".
  report.m_bPdf = true;
  // A time stamp does not count as a PDF signature, so PdfCount stays 0 while TimeStampCount
  // becomes 1. Entry 101 from above is still there and supplies the "detached one" of text 2512.
  AddField(report, 201, CqemSigReport::kTimeStampSubFilter, "Zeitstempel");
  EXPECT_EQ(report.PdfCount(), 0);
  EXPECT_EQ(report.TimeStampCount(), 1);
  EXPECT_NE(report.GetReportText(ReportTextOf, true).find("<B>pdf N detached one<B>"), std::string::npos);
  report.ResetReport();
  // FindEntry only looks and gives null for an id that is gone, whereas GetEntry with true would
  // create it again and hide whether the reset worked.
  EXPECT_EQ(report.FindEntry(101), nullptr);
  EXPECT_FALSE(report.m_bDetached);
}

// The heading of a checked detached signature or container ends in a colon: the overall
// result follows it in words, by the status of the whole check.
TEST(SigReport, TheCheckedHeadingCarriesTheOverallResult) {
  // The first id in a heading tells a detached signature (2522) from a container (2524). The
  // second follows the status: 1 gives 1311, 0xC0000001 gives 1312, 0x80000001 gives 1313 and 0
  // gives 1314.
  struct Case {
    const char* name;
    bool detached;
    DWORD status;
    const char* heading;
  };
  const Case kCases[] = {{"a valid signature file", true, 1, "t2522 t1311"},
                         {"a signature file not valid", true, 0xC0000001u, "t2522 t1312"},
                         {"a container with a warning", false, 0x80000001u, "t2524 t1313"},
                         {"a container whose check said nothing", false, 0, "t2524 t1314"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemSigReport report;
    report.m_bDetached = c.detached;
    report.m_bContainer = !c.detached;
    // The status is set on entry 100, which stands for the whole check. Entry 101 gets a name
    // only, so the result words in the heading cannot come from the signer.
    CqemSigReportEntry& whole = *report.GetEntry(100, true);
    whole.verified = true;
    whole.status = c.status;
    report.GetEntry(101, true)->signerName = "Erika";
    // The result words must not depend on whether the report is written with verification links.
    for (const bool links : {true, false}) {
      const std::string text = report.GetReportText(ReportTextOf, links);
      // The line breaks on both sides pin the heading as a complete line, so extra words before or
      // after it would fail.
      EXPECT_NE(text.find(std::string("\n\n") + c.heading + "\n"), std::string::npos) << text;
    }
  }
  // Without a text for the result the heading stands as it is.
  CqemSigReport report;
  report.m_bDetached = true;
  report.GetEntry(100, true)->verified = true;
  report.GetEntry(101, true);
  // The loader answers the four result ids with an empty string and passes the rest on. The
  // heading must then end right after "t2522", without a trailing space.
  const std::string text = report.GetReportText([](UINT id) { return id >= 1311 && id <= 1314 ? std::string() : ReportTextOf(id); }, false);
  EXPECT_NE(text.find("\n\nt2522\n"), std::string::npos) << text;
}

TEST(SigReport, IconsByStatus) {
  struct Case {
    DWORD status;
    int icon;
  };
  // The two highest bits separate most cases: 0xC0000001 gives 4, 0x80000001 gives 5, and 1 up to
  // 0x7FFFFFFF give 3. 0xFFFFFFFF has the same high bits as 0xC0000001 and still needs its own
  // icon 2, so it has to be told apart before the bits are looked at.
  const Case kCases[] = {{0xFFFFFFFFu, 2}, {0, 1}, {0xC0000001u, 4}, {0x80000001u, 5}, {1, 3}, {0x7FFFFFFFu, 3}};
  for (const Case& c : kCases) EXPECT_EQ(CqemSigReport::IconOf(c.status), c.icon) << std::hex << c.status;
}

// A token of openssl ts (the test PKI's authority), zero-filled as in /Contents.
TEST(SigReport, TimeStampEntryFromItsToken) {
  using qem::testing::PkiFile;
  using qem::testing::RunCommand;
  const std::string data = qem::testing::TempPath("ts-data.bin");
  qem::testing::WriteWholeFile(data, std::string("stamped bytes"));
  const std::string config = qem::testing::TempPath("ts.cnf");
  const std::string serial = qem::testing::TempPath("ts-serial");
  // The openssl authority takes its next serial number from this file, so it must exist before the
  // reply is made.
  qem::testing::WriteWholeFile(serial, std::string("01\n"));
  // The stream is a temporary that closes at the end of this statement, so the configuration is
  // completely on disk when openssl reads it.
  std::ofstream(config) << "[tsa]\ndefault_tsa = t\n[t]\nserial = " << serial << "\nsigner_cert = "
                        << PkiFile(qem::testing::kTsaCert) << "\nsigner_key = " << PkiFile(qem::testing::kTsaKey)
                        << "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\ndigests = sha256\n"
                           "ess_cert_id_alg = sha256\n";
  const std::string query = qem::testing::TempPath("ts.tsq");
  const std::string token = qem::testing::TempPath("ts.der");
  // With -cert the request asks for the authority's certificate inside the token. The name
  // expected at the end of this test is that certificate's common name.
  ASSERT_EQ(RunCommand({"openssl", "ts", "-query", "-data", data, "-sha256", "-cert", "-out", query}).exitCode, 0);
  // -token_out writes the bare token without the status wrapper of a full reply.
  const auto reply = RunCommand({"openssl", "ts", "-reply", "-config", config, "-queryfile", query, "-token_out", "-out", token});
  ASSERT_EQ(reply.exitCode, 0) << reply.output;
  std::string hex;
  char pair[3];
  // The bytes are taken as unsigned: a negative char would widen to "ffffff..", and the
  // three-character buffer would keep just "ff" of it.
  for (unsigned char c : qem::testing::ReadWholeFile(token)) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  // 400 digits add 200 zero bytes behind the token, so the reader must find the token's end itself
  // and ignore the rest.
  hex += std::string(400, '0');
  CqemSigReportEntry entry;
  // The entry starts with another name, so the comparison below passes only if the token's name
  // replaces it.
  entry.signerName = "Zeitstempel";
  CQemTiffDoc::ReadTimeStampEntry(hex, entry);
  EXPECT_FALSE(entry.signingTime.empty());
  const auto subject = RunCommand({"openssl", "x509", "-noout", "-subject", "-nameopt", "multiline", "-in",
                                   PkiFile(qem::testing::kTsaCert)});
  // The multiline form prints "commonName", padding, "= " and the value. Searching for the equals
  // sign from there and skipping two characters lands on the value, which ends at the line break.
  const std::size_t at = subject.output.find("commonName");
  ASSERT_NE(at, std::string::npos);
  std::string name = subject.output.substr(subject.output.find('=', at) + 2);
  name = name.substr(0, name.find('\n'));
  EXPECT_EQ(entry.signerName, name);
  // A value that is no token keeps the entry.
  CqemSigReportEntry kept;
  kept.signerName = "Zeitstempel";
  CQemTiffDoc::ReadTimeStampEntry("3003020100" + std::string(40, '0'), kept);
  EXPECT_EQ(kept.signerName, "Zeitstempel");
  EXPECT_TRUE(kept.signingTime.empty());
}

}  // namespace
