// The report file's place and name: the output folder's rules, the name built from the
// document, the signature and the first signatory, and the file-name-safe form of each part.
#pragma once

#include <string>

// Each of " * ? \ : / | > < and every code 0 to 31 becomes "_"; a ".." becomes "__" so a part
// taken from the data never climbs out of the report folder.
std::string CqemReportSafeName(std::string text);

// The part of a file name after its last "/", else after its last "\" (the whole name with
// neither), made safe; "unknownFile" when that part is empty.
std::string CqemReportBaseName(const std::string& fileName);

// Whether the output folder names the report file itself (it ends with ".pdf", any case).
bool CqemReportNamesFile(const std::string& folder);

// The report path in `folder`: base name, "_" + the description item (else "_" + the fifth
// environment text) when not empty, "_" + the first signatory when not empty, ".pdf".
std::string CqemReportPath(const std::string& folder, const std::string& fileName, const std::string& description,
                           const std::string& environment, const std::string& signatory);

// The save dialog's filter for the language text ("deu" exactly: the German one).
std::string CqemReportSaveFilter(const std::string& language);
