// The report file's name from the job's data, each part made safe.
#include "report/report_file_name.h"

#include <algorithm>
#include <cctype>

#include "platform/os/ascii_case.h"
#include "report/report_text_table.h"

std::string CqemReportSafeName(std::string text) {
  for (char& ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < 32 || std::string_view("\"*?\\:/|><").find(ch) != std::string_view::npos) ch = '_';
  }
  for (std::size_t at = text.find(".."); at != std::string::npos; at = text.find("..", at)) text.replace(at, 2, "__");
  return text;
}

std::string CqemReportBaseName(const std::string& fileName) {
  std::size_t cut = fileName.rfind('/');
  if (cut == std::string::npos) cut = fileName.rfind('\\');
  std::string base = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
  if (base.empty()) base = "unknownFile";
  return CqemReportSafeName(base);
}

bool CqemReportNamesFile(const std::string& folder) {
  return platform::EndsWithNoCase(folder, ".pdf");
}

std::string CqemReportPath(const std::string& folder, const std::string& fileName, const std::string& description,
                           const std::string& environment, const std::string& signatory) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += CqemReportBaseName(fileName);
  if (!description.empty())
    path += "_" + CqemReportSafeName(description);
  else if (!environment.empty())
    path += "_" + CqemReportSafeName(environment);
  if (!signatory.empty()) path += "_" + CqemReportSafeName(signatory);
  return path + ".pdf";
}

std::string CqemReportSaveFilter(const std::string& language) {
  CqemReportTextTable texts;
  texts.Select(language == "deu" ? 0 : 1);
  CqemString filter;
  (void)texts.Get(149, filter);
  return std::string(filter.GetText(), filter.GetLength());
}
