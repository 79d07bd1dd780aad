// The PDF/A-1b assembler: the objects of the report in their fixed order, the cross-reference
// table with its free list, and the file written under a temporary name and renamed.
#include "report/pdf_report_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "core/base/log.h"
#include "platform/os/number_text.h"
#include "report/protocol_reader.h"
#include "report/report_parts.h"

namespace {

constexpr const char* kResources =
    "<</ProcSet [/PDF/Text/ImageC/ImageI]/Font <</F1 5 0 R/F2 6 0 R>>/XObject <</Im1 7 0 R/Im2 8 0 R>>"
    "/ExtGState <</GS1 9 0 R>>/ColorSpace <</Cs6 10 0 R/Cs8 11 0 R/Cs9 12 0 R>>>>";
constexpr DWORD kFirstNamedObject = 32;

// Integers and texts only: a number with a fraction is given as text (platform::FormatFixed), so
// the file reads the same under every locale.
std::string Printf(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string FontObject(bool bold, const char* tag, DWORD descriptor) {
  const CqemReportFontMetrics& font = CqemReportFont(bold);
  std::string body = Printf("<</Type/Font/Subtype/TrueType/FirstChar 32/LastChar 255/Encoding/WinAnsiEncoding"
                            "/BaseFont/%s+%s/FontDescriptor %u 0 R/Widths[",
                            tag, font.fontName, descriptor);
  for (int i = 0; i < 224; ++i) {
    body += std::to_string(font.widths[i]);
    body += i == 223 ? "]>>" : (i % 15 == 14 ? "\n" : " ");  // 15 lines
  }
  return body;
}

std::string DescriptorObject(bool bold, const char* tag, DWORD program) {
  const CqemReportFontMetrics& font = CqemReportFont(bold);
  return Printf("<</Type/FontDescriptor/Ascent %d/CapHeight %d/Descent %d/Flags 32/FontBBox [%d %d %d %d]"
                "/FontName/%s+%s/ItalicAngle 0/StemV %d/XHeight %d/FontFamily (DejaVu Sans)/FontStretch/Normal"
                "/FontWeight %d/FontFile2 %u 0 R>>",
                font.ascent, font.capHeight, font.descent, font.bbox[0], font.bbox[1], font.bbox[2], font.bbox[3], tag,
                font.fontName, bold ? 176 : 92, font.xHeight, font.weight, program);
}

}  // namespace

void CqemPdfReportWriter::Begin(const std::string& path) {
  m_objects.clear();
  m_links.clear();
  m_names.RemoveAll();
  m_names.SetNextNumber(kFirstNamedObject);
  m_built = false;
  m_pages = 1;
  const std::size_t cut = path.find_last_of("/\\");
  m_metadata.title = cut == std::string::npos ? path : path.substr(cut + 1);
  m_metadata.reportTime = std::time(nullptr);
  m_metadata.documentId = CqemReportNewDocumentId();
}

DWORD CqemPdfReportWriter::Number(const std::string& name) { return m_names.GetNumber(CqemString(name.c_str())); }

void CqemPdfReportWriter::AddObject(DWORD number, const std::string& body) {
  m_objects.emplace_back(number, std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
}

void CqemPdfReportWriter::AddStream(DWORD number, const std::string& dictionary, const std::string& data) {
  std::string text = std::to_string(number) + " 0 obj\n" + dictionary + "\nstream\r\n";
  text += data;
  text += "\nendstream\nendobj\n";
  m_objects.emplace_back(number, std::move(text));
}

DWORD CqemPdfReportWriter::PageObject(int page) {
  return page == 1 ? 2 : Number("page" + std::to_string(page) + " obj");
}

void CqemPdfReportWriter::Build(const std::string& protocolXml, bool german, const CqemReportParts& parts,
                                const std::string& author) {
  m_objects.clear();
  m_links.clear();
  m_built = false;
  if (protocolXml.empty()) {
    // The module's trace lines are built and discarded (it writes no trace file).
    CqemLog trace;
    static_cast<void>(trace.Write("CreateTemplate, ReportData missing"));
    return;
  }
  CqemProtocolReader reader;
  static_cast<void>(reader.SetText(protocolXml.c_str()));
  m_layout.Build(reader, german);
  m_pages = m_layout.PageCount();
  const CqemString letter = reader.GetElement("<protocol><result>");
  const CqemReportStatus status = letter.IsEqualText("y")   ? CqemReportStatus::kOk
                                  : letter.IsEqualText("n") ? CqemReportStatus::kError
                                                            : CqemReportStatus::kNone;
  const char* variant = status == CqemReportStatus::kOk ? "OK" : status == CqemReportStatus::kError ? "ERR" : "NO";

  // The pages' contents and resources; every page is laid out before any link is resolved.
  for (int page = 1; page <= m_pages; ++page) {
    const std::string content = m_layout.PageContent(page, status);
    const std::string p = std::to_string(page);
    AddStream(page == 1 ? 3 : Number("contents page" + p + " obj"), Printf("<</Length %zu>>", content.size()), content);
    AddObject(page == 1 ? 4 : Number("resources page" + p + " obj"), kResources);
  }
  // A link whose label names no caption is dropped; its text stays plain.
  for (const CqemReportLink& link : m_layout.Links())
    if (m_layout.Targets().contains(link.target)) m_links.push_back(link);

  auto part = [&](const std::string& name) -> const std::string& { return parts.Get(name); };
  const std::string& srgb = part("IDR_PART002");
  const std::string& palette = part(std::string("IDR_PART003") + variant);
  const std::string& tints = part(std::string("IDR_PART004") + variant);
  const std::string& logo = part("IDR_PART005");
  const std::string& watermark = part(std::string("IDR_PART006") + variant);
  const std::string& bold = part("IDR_PART007");
  const std::string& regular = part("IDR_PART008");
  const std::string& output = part("IDR_PART010");
  const unsigned watermarkProperty = status == CqemReportStatus::kOk ? 7010 : status == CqemReportStatus::kError ? 7008 : 7009;

  AddObject(10, "[/ICCBased 14 0 R]");
  AddStream(14, Printf("<</N 3/Alternate/DeviceRGB/Length %zu/Filter/FlateDecode>>", srgb.size()), srgb);
  AddObject(11, "[/Indexed 10 0 R 228 15 0 R]");
  AddStream(15, Printf("<</Length %zu /Filter /FlateDecode>>", palette.size()), palette);
  AddObject(12, status == CqemReportStatus::kOk ? "[/Indexed 10 0 R 14 16 0 R]" : "[/Indexed 10 0 R 15 16 0 R]");
  AddStream(16, Printf("<</Length %zu>>", tints.size()), tints);
  AddStream(7,
            Printf("<</Type/XObject/Subtype/Image/Width 141/Height 183/BitsPerComponent 8/ColorSpace 11 0 R"
                   "/Length %zu/Filter/FlateDecode>>",
                   logo.size()),
            logo);
  AddStream(8,
            "<</Type /XObject /Subtype /Image /Width " + CqemReportParts::GetPartProperty(watermarkProperty, "Width") +
                " /Height " + CqemReportParts::GetPartProperty(watermarkProperty, "Height") +
                " /BitsPerComponent 8 /ColorSpace 12 0 R /Length " + std::to_string(watermark.size()) +
                " /Filter /FlateDecode>>",
            watermark);
  AddObject(9, "<</Type/ExtGState/SA false/SM 0.02/OP false/op false/OPM 1>>");
  AddObject(17, DescriptorObject(true, "LIHJCA", 18));
  AddStream(18,
            Printf("<</Length %zu/Filter/FlateDecode/Length1 %s>>", bold.size(),
                   CqemReportParts::GetPartProperty(7011, "Length1").c_str()),
            bold);
  AddObject(19, DescriptorObject(false, "LIHJFO", 20));
  AddStream(20,
            Printf("<</Filter/FlateDecode/Length %zu/Length1 %s>>", regular.size(),
                   CqemReportParts::GetPartProperty(7012, "Length1").c_str()),
            regular);
  AddObject(5, FontObject(true, "LIHJCA", 17));
  AddObject(6, FontObject(false, "LIHJFO", 19));

  for (int page = 1; page <= m_pages; ++page) {
    const std::string p = std::to_string(page);
    const bool hasLinks =
        std::any_of(m_links.begin(), m_links.end(), [&](const CqemReportLink& link) { return link.page == page; });
    const DWORD number = PageObject(page);
    std::string body = "<</Type /Page /Parent 13 0 R";
    if (hasLinks) body += Printf(" /Annots %u 0 R", Number("annots on page" + p + " obj"));
    if (page == 1)
      body += " /Resources 4 0 R /Contents 3 0 R>>";
    else
      body += Printf(" /Resources %u 0 R /Contents %u 0 R>>", Number("resources page" + p + " obj"),
                     Number("contents page" + p + " obj"));
    AddObject(number, body);
  }

  AddObject(25, "<</S/D>>");
  AddObject(26, "<</Nums[0 25 0 R]>>");
  std::string kids = "<</Type /Pages /Kids[2 0 R";
  for (int page = 2; page <= m_pages; ++page) kids += Printf(" %u 0 R", PageObject(page));
  AddObject(13, kids + Printf("]/Count %d /MediaBox [0 0 595.22 842]>>", m_pages));
  AddStream(27, Printf("<</N 3/Length %zu/Filter/FlateDecode>>", output.size()), output);
  AddObject(28, "<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier (Adobe RGB \\(1998\\))"
                "/Info (Adobe RGB \\(1998\\))/DestOutputProfile 27 0 R>>");
  m_metadata.author = author;
  AddObject(29, CqemReportInfoDictionary(m_metadata));
  const std::string xmp = CqemReportXmpPacket(m_metadata);
  AddStream(30, Printf("<</Type/Metadata/Subtype/XML/Length %zu>>", xmp.size()), xmp);

  const bool outline = !m_layout.Bookmarks().empty();
  if (outline)
    AddObject(31, Printf("<</Type/Catalog/Pages 13 0 R/Outlines %u 0 R/Names %u 0 R", Number("outlines obj"),
                         Number("names obj")) +
                      "/Metadata 30 0 R/PageLabels 26 0 R/OutputIntents[28 0 R]>>");
  else
    AddObject(31, "<</Type/Catalog/Pages 13 0 R/Metadata 30 0 R/PageLabels 26 0 R/OutputIntents[28 0 R]>>");
  AddLinks();
  if (outline) AddOutlines();
  m_built = true;
}

void CqemPdfReportWriter::AddLinks() {
  std::vector<std::vector<DWORD>> annotations(static_cast<std::size_t>(m_pages) + 1);
  int text = 0;
  for (const CqemReportLink& link : m_links) {
    const DWORD annotation = Number("link" + std::to_string(++text) + " obj");
    const DWORD action = Number("link" + std::to_string(++text) + " obj");
    const CqemReportTarget& target = m_layout.Targets().at(link.target);
    annotations[static_cast<std::size_t>(link.page)].push_back(annotation);
    std::string rect;
    for (const double edge : link.rect)
      rect += (rect.empty() ? "" : " ") + platform::FormatFixed(edge, 3);
    AddObject(annotation, Printf("<</Rect[%s]/Subtype/Link/BS<</S/U/W 1/Type/Border>>"
                                 "/A %u 0 R/H/N/F 4/Border[0 0 1]/Type/Annot>>",
                                 rect.c_str(), action));
    AddObject(action, Printf("<</D[%u 0 R/FitH %s]/S/GoTo>>", PageObject(target.page),
                             platform::FormatFixed(target.y, 0).c_str()));
  }
  for (int page = 1; page <= m_pages; ++page) {
    const auto& list = annotations[static_cast<std::size_t>(page)];
    if (list.empty()) continue;
    std::string array = "[";
    for (std::size_t i = 0; i < list.size(); ++i) array += (i ? " " : "") + std::to_string(list[i]) + " 0 R\n";
    AddObject(Number("annots on page" + std::to_string(page) + " obj"), array + "]");
  }
}

void CqemPdfReportWriter::AddOutlines() {
  const auto& bookmarks = m_layout.Bookmarks();
  const std::size_t count = bookmarks.size();
  const DWORD root = Number("outlines obj");
  auto name = [](std::size_t i, const char* what) { return "bkmark" + std::to_string(i) + " " + what; };
  for (std::size_t i = 1; i <= count; ++i) {
    const CqemReportBookmark& mark = bookmarks[i - 1];
    std::string body = Printf("<</Title %u 0 R/A %u 0 R/Parent %u 0 R", Number(name(i, "title")),
                              Number(name(i, "action")), root);
    if (i > 1) body += Printf("/Prev %u 0 R", Number(name(i - 1, "obj")));
    if (i < count) body += Printf("/Next %u 0 R", Number(name(i + 1, "obj")));
    AddObject(Number(name(i, "obj")), body + ">>");
    AddObject(Number(name(i, "title")), "(" + CqemReportPdfText(mark.title) + ")");
    AddObject(Number(name(i, "action")), Printf("<</S/GoTo/D (section.%zu)>>", i));
    AddObject(Number(name(i, "dest obj")),
              Printf("<</D [%u 0 R /XYZ 38.3 %s null]>>", PageObject(mark.page),
                     platform::FormatFixed(mark.y, 2).c_str()));
  }
  AddObject(root, Printf("<</Type/Outlines/First %u 0 R /Last %u 0 R /Count %zu >>", Number(name(1, "obj")),
                         Number(name(count, "obj")), count));
  AddObject(Number("names obj"), Printf("<</Dests %u 0 R>>", Number("dests obj")));
  AddObject(Number("dests obj"), Printf("<</Kids [%u 0 R]>>", Number("outline kids obj")));
  std::vector<std::pair<std::string, std::size_t>> keys;
  for (std::size_t i = 1; i <= count; ++i) keys.emplace_back("section." + std::to_string(i), i);
  std::sort(keys.begin(), keys.end());
  std::string leaf = "<</Names[";
  for (std::size_t k = 0; k < keys.size(); ++k)
    leaf += "(" + keys[k].first + ") " + std::to_string(Number(name(keys[k].second, "dest obj"))) + " 0 R " +
            (k + 1 < keys.size() ? "\n" : "]");
  leaf += "/Limits[(" + keys.front().first + ") (" + keys.back().first + ")]>>";
  AddObject(Number("outline kids obj"), leaf);
}

std::string CqemPdfReportWriter::FileBytes() const {
  if (!m_built) return {};
  std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\r\n";
  DWORD highest = 0;
  for (const auto& object : m_objects) highest = std::max(highest, object.first);
  std::vector<std::size_t> offsets(highest + 1, 0);
  std::vector<bool> used(highest + 1, false);
  for (const auto& [number, text] : m_objects) {
    offsets[number] = file.size();
    used[number] = true;
    file += text;
  }
  const std::size_t xref = file.size();
  // Unused numbers form the free list: entry 0 names the lowest, each the next, the last 0.
  std::vector<DWORD> free;
  for (DWORD n = 1; n <= highest; ++n)
    if (!used[n]) free.push_back(n);
  auto nextFree = [&](DWORD n) -> DWORD {
    const auto it = std::upper_bound(free.begin(), free.end(), n);
    return it == free.end() ? 0 : *it;
  };
  file += Printf("xref\n0 %u\n", highest + 1);
  file += Printf("%010u 65535 f \n", nextFree(0));
  for (DWORD n = 1; n <= highest; ++n)
    file += used[n] ? Printf("%010zu 00000 n \n", offsets[n]) : Printf("%010u 00000 f \n", nextFree(n));
  file += Printf("trailer\n<<\n/Size %u\n/Root 31 0 R\n/Info 29 0 R\n", highest + 1);
  file += "/ID[<" + m_metadata.documentId + "><" + m_metadata.documentId + ">]\n>>\nstartxref\n";
  file += std::to_string(xref) + "\n%%EOF\r\n";
  return file;
}

bool CqemPdfReportWriter::Write(const std::string& path) const {
  if (!m_built || path.empty()) return false;
  const std::string file = FileBytes();
  // Under a name of its own beside the target, renamed over it once complete.
  std::random_device random;
  const std::filesystem::path target(path);
  const std::filesystem::path temporary =
      target.parent_path() / ("." + target.filename().string() + Printf(".%08x.tmp", static_cast<unsigned>(random())));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}
