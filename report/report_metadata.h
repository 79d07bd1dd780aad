// The report's document information: the values in their PDF and XMP forms, the dates with
// the local time's offset, and the XMP packet that repeats them and declares PDF/A-1b.
#pragma once

#include <ctime>
#include <string>

// The values of one report; texts are UTF-8.
struct CqemReportMetadata {
  std::string author;
  std::string title;
  std::string documentId;  // 32 lower-case hex digits
  std::time_t reportTime = 0;
};

inline constexpr const char* kQemReportProducer = "Varentek Quillbox base components 2.5 (Windows)";
inline constexpr const char* kQemReportCreator = "qemVReport.dll Version 2.5";

// Code points of a UTF-8 text; a broken sequence reads as U+FFFD.
std::u32string CqemReportDecodeUtf8(const std::string& text);
// A PDF text string: the Latin-1 letters as single bytes, any other text as UTF-16BE with its
// byte-order mark; "\", "(" and ")" escaped.
std::string CqemReportPdfText(const std::string& utf8);
// XML content and quoted values: & < > ' " as entities.
std::string CqemReportXmlText(const std::string& utf8);
// The report time as local time with its offset: "D:YYYYmmddHHMMSS+HH'mm'" (pdf) or
// "YYYY-mm-ddTHH:MM:SS+HH:mm".
std::string CqemReportDateText(std::time_t time, bool pdf);
// The Info dictionary's entries (without the object's frame).
std::string CqemReportInfoDictionary(const CqemReportMetadata& values);
// The eleven lines of the XMP packet.
std::string CqemReportXmpPacket(const CqemReportMetadata& values);
// A new document id.
std::string CqemReportNewDocumentId();
