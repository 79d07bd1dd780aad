// Document information of the report, written twice (Info dictionary and XMP) and equal in both.
#include "report/report_metadata.h"

#include <cstdio>
#include <random>

#include "platform/os/ascii_case.h"

// A broken sequence costs one byte and gives one U+FFFD; decoding resumes at the very next byte,
// so a valid character after a stray lead byte is still read.
std::u32string CqemReportDecodeUtf8(const std::string& text) {
  std::u32string out;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += c;
      ++i;
      continue;
    }
    // The lead byte's top bits give the number of following bytes: 0xC3 has one, 0xE2 two, 0xF0
    // three. A stray continuation byte gives 0 and counts as broken.
    const int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
    bool ok = extra > 0;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes. For C3 BC this leaves 3, and (3 << 6) | 0x3C is 0xFC.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + k >= n) {
        ok = false;
        break;
      }
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    out += ok ? cp : U'\uFFFD';
    i += ok ? extra + 1 : 1;
  }
  return out;
}

namespace {

// Works on bytes, not characters, because either half of a UTF-16 unit can equal one of the three
// special bytes, as both the high and low byte search would show for U+2028, whose low byte is
// "(".
void EscapeInto(std::string& out, char ch) {
  if (ch == '\\' || ch == '(' || ch == ')') out += '\\';
  out += ch;
}

}  // namespace

std::string CqemReportPdfText(const std::string& utf8) {
  const std::u32string points = CqemReportDecodeUtf8(utf8);
  bool latin = true;
  // PDF's own text encoding differs from Latin-1 between 0x7F and 0xA0, so a single code point
  // there or above 0xFF switches the whole text to UTF-16BE.
  for (const char32_t cp : points)
    if (cp > 0xFF || (cp >= 0x7F && cp <= 0xA0)) latin = false;
  std::string out;
  if (latin) {
    for (const char32_t cp : points) EscapeInto(out, static_cast<char>(cp));
    return out;
  }
  EscapeInto(out, '\xFE');
  EscapeInto(out, '\xFF');
  auto unit = [&](unsigned v) {
    EscapeInto(out, static_cast<char>(v >> 8));
    EscapeInto(out, static_cast<char>(v & 0xFF));
  };
  for (const char32_t cp : points) {
    if (cp >= 0x10000) {
      // Code points beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which gives
      // 0xD83D and 0xDE00.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// Bytewise replacement is enough, as the five characters are ASCII and never occur inside a
// multi-byte UTF-8 sequence. The apostrophe matters because the XMP packet quotes its attributes
// with it.
std::string CqemReportXmlText(const std::string& utf8) {
  std::string out;
  for (const char ch : utf8) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

std::string CqemReportDateText(std::time_t time, bool pdf) {
  std::tm local{};
  localtime_r(&time, &local);
  const long offset = local.tm_gmtoff / 60;
  const char sign = offset >= 0 ? '+' : '-';
  // The sign is split off before the division, so that hours and minutes both print positive: an
  // offset of -210 minutes becomes -03'30' or -03:30.
  const long minutes = offset >= 0 ? offset : -offset;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, pdf ? "D:%Y%m%d%H%M%S" : "%Y-%m-%dT%H:%M:%S", &local);
  char zone[40];
  if (pdf)
    std::snprintf(zone, sizeof zone, "%c%02ld'%02ld'", sign, minutes / 60, minutes % 60);
  else
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, minutes / 60, minutes % 60);
  return std::string(stamp) + zone;
}

// The date comes from the same reportTime as in the XMP packet. Producer and creator go in
// unescaped; the producer's parentheses are balanced, which a PDF literal string allows.
std::string CqemReportInfoDictionary(const CqemReportMetadata& values) {
  const std::string date = CqemReportDateText(values.reportTime, true);
  return "<</Author(" + CqemReportPdfText(values.author) + ")/CreationDate(" + date + ")/Producer(" +
         kQemReportProducer + ")/Creator(" + kQemReportCreator + ")/ModDate(" + date + ")/Title(" +
         CqemReportPdfText(values.title) + ")>>";
}

std::string CqemReportXmpPacket(const CqemReportMetadata& values) {
  const std::string date = CqemReportDateText(values.reportTime, false);
  // One id serves as both document and instance id, in upper case here although the field holds
  // lower case.
  const std::string id = platform::UpperAsciiText(values.documentId);
  std::string p;
  // The three bytes in begin are the UTF-8 byte-order mark, which tells a reader the packet's
  // encoding.
  p += "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n";
  p += "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='XMP toolkit 2.9-9, framework 1.6'>\n";
  p += "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns:iX='http://ns.adobe.com/iX/1.0/'>\n";
  p += "<rdf:Description rdf:about='' xmlns:pdf='http://ns.adobe.com/pdf/1.3/' pdf:Producer='" +
       CqemReportXmlText(kQemReportProducer) + "'></rdf:Description>\n";
  p += "<rdf:Description rdf:about='' xmlns:xap='http://ns.adobe.com/xap/1.0/' xap:CreateDate='" + date +
       "' xap:ModifyDate='" + date + "' xap:MetadataDate='" + date + "' xap:CreatorTool='" +
       CqemReportXmlText(kQemReportCreator) + "'></rdf:Description>\n";
  p += "<rdf:Description rdf:about='' xmlns:stRef='http://ns.adobe.com/xap/1.0/sType/ResourceRef#' "
       "xmlns:xapMM='http://ns.adobe.com/xap/1.0/mm/' xapMM:DocumentID='uuid:" + id + "' xapMM:InstanceID='uuid:" +
       id + "'></rdf:Description>\n";
  p += "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='application/postscript'>"
       "<dc:creator><rdf:Seq><rdf:li>" + CqemReportXmlText(values.author) +
       "</rdf:li></rdf:Seq></dc:creator><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>" +
       CqemReportXmlText(values.title) + "</rdf:li></rdf:Alt></dc:title></rdf:Description>\n";
  p += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>1</pdfaid:part>"
       "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description>\n";
  p += "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>\n";
  return p;
}

std::string CqemReportNewDocumentId() {
  std::random_device random;
  std::string id;
  char hex[9];
  for (int i = 0; i < 4; ++i) {
    // Zero padding keeps each part at eight digits, so 0x1a becomes 0000001a and the id has 32
    // digits whatever the random values. The buffer holds those eight and the terminator.
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
    id += hex;
  }
  return id;
}
