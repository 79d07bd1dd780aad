// The signature report's entries and its marked-up text.
#include "viewer/doc/sig_report.h"

#include <cstdio>

namespace {

// A value nobody gave, the sentence after a PDF's summary when it has a document time stamp,
// the link that checks that stamp.
constexpr UINT kTextUnknown = 1340, kTextTimeStampSentence = 1341, kTextTimeStampCheck = 1342;
// Ids carry an entry's kind: 101 to 199 are job server results and anything above 200 is a PDF
// entry, so 200 itself is neither. The counts and the loops below rely on these ranges.
constexpr int kFirstJobEntry = 101;
constexpr int kLastJobEntry = 199;
constexpr int kFirstPdfId = 200;
// The overall result after the heading of a detached signature's or a container's check.
constexpr UINT kTextResultValid = 1311, kTextResultNotValid = 1312, kTextResultWarning = 1313,
               kTextResultUnknown = 1314;

// Goes on searching after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, as the search would then never run out of
// matches.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// Numbers below 2 come out as the letter N: Count(3) gives "3", Count(0) gives "N". Summary gets
// there with no PDF signature, since its singular branches test for exactly 1.
std::string Count(int n) { return n < 2 ? std::string("N") : std::to_string(n); }

std::string OrUnknown(const std::string& text, const std::string& unknown) { return text.empty() ? unknown : text; }

std::string Command(int id) { return "A:" + std::to_string(id); }

std::string WithoutTabs(std::string text) {
  Replace(text, "\t", "    ");
  return text;
}

}  // namespace

// An entry with id 0 is a free slot, taken over for the requested id even when create is false;
// create only decides whether a new entry may be appended. A reused slot keeps its other fields as
// they were.
CqemSigReportEntry* CqemSigReport::GetEntry(int id, bool create) {
  for (CqemSigReportEntry& entry : m_entries) {
    if (entry.id == 0 || entry.id == id) {
      entry.id = id;
      entry.pdfEntry = id > kFirstPdfId;
      return &entry;
    }
  }
  if (!create) return nullptr;
  CqemSigReportEntry& entry = m_entries.emplace_back();
  entry.id = id;
  entry.pdfEntry = id > kFirstPdfId;
  return &entry;
}

const CqemSigReportEntry* CqemSigReport::FindEntry(int id) const {
  for (const CqemSigReportEntry& entry : m_entries)
    if (entry.id == id) return &entry;
  return nullptr;
}

void CqemSigReport::ResetReport() {
  m_bPdf = m_bDetached = m_bContainer = m_bBuilt = false;
  m_nPageCount = 0;
  m_entries.clear();
}

// Counts by id range, so the entry that stands for the whole check does not raise the number of
// signatures unless its id lies in 101 to 199.
int CqemSigReport::JobServerCount() const {
  int n = 0;
  for (const CqemSigReportEntry& e : m_entries) n += !e.pdfEntry && e.id >= kFirstJobEntry && e.id <= kLastJobEntry;
  return n;
}

// Time stamps are left out here and counted by TimeStampCount; the two together cover every PDF
// entry.
int CqemSigReport::PdfCount() const {
  int n = 0;
  for (const CqemSigReportEntry& e : m_entries) n += e.pdfEntry && e.subFilter != kTimeStampSubFilter;
  return n;
}

int CqemSigReport::TimeStampCount() const {
  int n = 0;
  for (const CqemSigReportEntry& e : m_entries) n += e.pdfEntry && e.subFilter == kTimeStampSubFilter;
  return n;
}

int CqemSigReport::IconOf(DWORD status) {
  // Tested first because this value would also pass the 0xC0000000 test below. The ranges then run
  // downwards: 0xC0000005 gives 4, 0x80000001 gives 5, 0x00000001 gives 3.
  if (status == 0xFFFFFFFFu) return 2;
  if (status == 0) return 1;
  if (status >= 0xC0000000u) return 4;
  if (status >= 0x80000000u) return 5;
  return 3;
}

std::string CqemSigReport::Summary(const std::function<std::string(UINT)>& text) const {
  const int p = PdfCount(), j = JobServerCount();
  // An argument left out is an empty string, so its placeholder disappears from the sentence.
  const auto with = [&](UINT id, const std::string& one = {}, const std::string& two = {}) {
    std::string s = text(id);
    Replace(s, "%1", one);
    Replace(s, "%2", two);
    return s;
  };
  // The combined cases must come before the single flags, which would otherwise answer for half of
  // the document.
  if (m_bDetached && m_bPdf) {
    if (p == 1 && j == 1) return with(2510);
    // One job server signature was handled above, so j > 0 means two or more here and in the tests
    // like it.
    if (p == 1 && j > 0) return with(2511, Count(j));
    if (p == 1 && j == 0) return with(2539);
    if (j == 1) return with(2512, Count(p));
    if (j > 0) return with(2513, Count(p), Count(j));
    return with(2540, Count(p));
  }
  if (m_bContainer && m_bPdf) {
    if (p == 1 && j == 1) return with(2514);
    if (p == 1 && j > 0) return with(2516, Count(j));
    if (p == 1 && j == 0) return with(2541);
    if (j == 1) return with(2515, Count(p));
    // The order differs from the detached case: text 2517 takes the job server count as %1 and the
    // PDF count as %2.
    if (j > 0) return with(2517, Count(j), Count(p));
    return with(2542);
  }
  if (m_bDetached) return j == 0 ? with(2502) : j == 1 ? with(2503) : with(2504, Count(j));
  if (m_bContainer) return j == 0 ? with(2506) : j == 1 ? with(2505) : with(2507, Count(j));
  if (m_bPdf) {
    // A PDF with time stamps alone has p == 0, so its summary is just the time stamp sentence.
    std::string s = p == 1 ? with(2508) : p > 1 ? with(2509, Count(p)) : std::string();
    if (TimeStampCount() > 0) s += text(kTextTimeStampSentence);
    return s;
  }
  return with(2501);
}

std::string CqemSigReport::GetReportText(const std::function<std::string(UINT)>& loadText, bool links) const {
  // Without a loader each text is empty, and the report keeps only its marks and the entries' own
  // values.
  const auto text = [&](UINT id) { return loadText ? loadText(id) : std::string(); };
  const auto with = [&](UINT id, const std::string& one) {
    std::string s = text(id);
    Replace(s, "%1", one);
    return s;
  };
  const std::string unknown = text(kTextUnknown);
  std::string out = "<B>" + Summary(text) + "<B>";

  if (m_bPdf) {
    out += "\n";
    // The last id follows from the counts, so PDF ids must run on from 201 without gaps: two
    // signatures and one time stamp give 203, and an entry with a higher id would not be shown.
    const int last = kFirstPdfId + PdfCount() + TimeStampCount();
    for (int id = kLinkField; id <= last; ++id) {
      const CqemSigReportEntry* e = FindEntry(id);
      if (!e) continue;
      const std::string icon = std::to_string(IconOf(e->status));
      // The %cmd% mark stays in the part until the end of the loop body, where one replacement
      // also fills the marks brought in by the texts added on the way.
      std::string part = links ? "\n\n<%cmd%><I:" + icon + "><A>" : "\n\n<I:" + icon + ">";
      part += with(2529, OrUnknown(e->signerName, unknown));
      part += "\n" + with(2530, OrUnknown(e->signingTime, unknown));
      if (!e->reason.empty()) part += "\n" + with(2532, e->reason);
      const bool stamp = e->subFilter == kTimeStampSubFilter;
      if (e->visible) {
        std::string page = text(e->verified ? 2527 : 2521);
        Replace(page, "%page%", std::to_string(e->page));
        part += "\n" + page;
        if (links) part += "\n" + text(e->verified ? 2535 : 2534);
        if (m_nPageCount > 1) {
          std::string jump = text(2533);
          Replace(jump, "%page%", std::to_string(e->page));
          // Filled now with the page's command; left for later, the mark would get the entry's own
          // command instead.
          Replace(jump, "%cmd%", Command(kLinkPage + e->page));
          part += "\n" + jump;
        }
      } else if (e->verified) {
        part += "\n" + text(2526);
        if (links) part += "\n" + text(2535);
      } else if (stamp) {
        part += "\n" + text(kTextTimeStampCheck);
      } else {
        part += "\n" + text(2520);
        if (links) part += "\n" + text(2534);
      }
      if (e->verified) part += "\n" + WithoutTabs(e->resultText);
      Replace(part, "%cmd%", Command(e->id));
      out += part + "\n";
    }
  }

  if (m_bDetached || m_bContainer) {
    // One entry under kLinkVerify holds the state of the whole check: whether it was made and its
    // overall status. The signatures found have entries of their own, listed further down.
    const CqemSigReportEntry* whole = FindEntry(kLinkVerify);
    const bool verified = whole && whole->verified;
    const std::string verify = Command(kLinkVerify);
    // With both flags set and nothing verified, both blocks are written, the detached one first.
    for (const auto& [flag, id] : {std::pair<bool, UINT>{m_bDetached, 2518}, std::pair<bool, UINT>{m_bContainer, 2519}}) {
      if (!flag || verified) continue;
      out += links ? "\n\n<A:100><I:1><A>" : "\n\n<I:1>";
      out += text(id);
      if (links) {
        std::string check = text(2534);
        Replace(check, "%cmd%", verify);
        out += "\n" + check;
      }
    }
    if (verified) {
      const int j = JobServerCount();
      // When both flags are set, the detached heading is used.
      out += "\n\n" + text(m_bDetached ? (j == 1 ? 2522 : 2523) : (j == 1 ? 2524 : 2525));
      // The heading ends in a colon: the overall result follows it in words.
      const int overall = IconOf(whole->status);
      // Icons 1 and 2, from a status of 0 or 0xFFFFFFFF, both read as the unknown result.
      const std::string result = text(overall == 3 ? kTextResultValid : overall == 4 ? kTextResultNotValid
                                      : overall == 5 ? kTextResultWarning : kTextResultUnknown);
      if (!result.empty()) out += " " + result;
      if (links) {
        std::string again = text(2535);
        Replace(again, "%cmd%", verify);
        out += "\n" + again;
      }
      // Walking the ids rather than the list puts the signatures in id order, whatever order they
      // were added in.
      for (int id = kFirstJobEntry; id <= kLastJobEntry; ++id) {
        const CqemSigReportEntry* e = FindEntry(id);
        if (!e) continue;
        const std::string icon = std::to_string(IconOf(e->status));
        out += links ? "\n\n<A:100><I:" + icon + "><A>" : "\n\n<I:" + icon + ">";
        out += with(2529, OrUnknown(e->signerName, unknown));
        out += "\n" + with(2530, OrUnknown(e->signingTime, unknown));
        // Unlike the PDF part, which drops an empty reason, this line is always written, with the
        // unknown text in its place.
        out += "\n" + with(2532, OrUnknown(e->reason, unknown));
        out += "\n" + WithoutTabs(OrUnknown(e->resultText, unknown));
      }
    }
  }
  return out;
}
