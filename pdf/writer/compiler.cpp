// CPDFcompiler: update template -> PDF file and its index.
#include "pdf/writer/compiler.h"

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/base/log.h"
#include "pdf/document/document.h"
#include "pdf/files/file_paths.h"
#include "pdf/files/work_file.h"
#include "pdf/syntax/pdf_errors.h"
#include "platform/os/file.h"

namespace {

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string TrimRight(const std::string& text) {
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// The rest of a directive line from the given character on (0-based), trimmed.
std::string DirectiveValue(const std::string& line, std::size_t from) {
  return from < line.size() ? Trim(line.substr(from)) : std::string();
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool EndsWithObj(const std::string& line) { return line.size() >= 4 && line.compare(line.size() - 4, 4, " obj") == 0; }

// "0x" and eight lower-case hexadecimal digits of the low 32 bits of a file position.
std::string Hex32(std::uint64_t position) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%.8x", static_cast<unsigned>(position & 0xFFFFFFFFu));
  return text;
}

long ToNumber(const std::string& digits) { return digits.empty() ? 0 : std::strtol(digits.c_str(), nullptr, 10); }

CqemLog& CompilerLog() {
  static CqemLog log;
  return log;
}

}  // namespace

bool CPDFcompiler::Compile() { return LoadTemplate() && WriteOutput(); }

void CPDFcompiler::Reset() {
  errors.clear();
  xrefLines.clear();
  defaultOutputName.clear();
  templateDir.clear();
  bodyLines.clear();
  objectIds.clear();
  outputDir = "<default>";
  outputName = "<default>";
}

bool CPDFcompiler::LoadTemplate() {
  Reset();
  defaultOutputName = FileNameOf(templatePath) + ".pdf";
  templateDir = DirectoryOf(templatePath);
  CPDFwFile file;
  if (!file.OpenRead(templatePath)) {
    if (document) document->SetLastErrorCode(qem::pdf::kErrorBadArgument);
    return false;
  }
  try {
    std::string line;
    char block[4096];
    for (;;) {
      const std::size_t got = file.Read(block, sizeof block);
      if (got == 0) break;
      for (std::size_t i = 0; i < got; ++i) {
        if (block[i] != '\n') {
          line += block[i];
          continue;
        }
        if (!line.empty()) AddTemplateLine(line);
        line.clear();
      }
    }
    if (!line.empty()) AddTemplateLine(line);
  } catch (const std::exception& fault) {
    CompilerLog().Write((std::string("LoadTemplate fails: ") + fault.what()).c_str());
    return false;
  }
  return true;
}

void CPDFcompiler::AddTemplateLine(const std::string& line) {
  if (StartsWith(line, "#output")) {
    outputName = DirectiveValue(line, 8);
  } else if (StartsWith(line, "#path")) {
    outputDir = DirectiveValue(line, 6);
  } else if (StartsWith(line, "//")) {
    return;
  } else {
    if (EndsWithObj(line)) AddObjectId(line);
    bodyLines.push_back(line);
  }
}

std::string CPDFcompiler::LeadingDigits(const std::string& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

std::string CPDFcompiler::GetObjectNumber(const std::string& text) { return LeadingDigits(Trim(text)); }

std::string CPDFcompiler::GetGeneration(const std::string& text) {
  const std::string trimmed = Trim(text);
  const std::size_t skip = LeadingDigits(trimmed).size() + 1;
  return skip < trimmed.size() ? LeadingDigits(Trim(trimmed.substr(skip))) : std::string();
}

void CPDFcompiler::AddObjectId(const std::string& line) {
  const std::string trimmed = Trim(line);
  const std::string number = LeadingDigits(trimmed);
  if (number.empty()) return;
  const std::string rest = Trim(trimmed.substr(number.size()));
  const std::string generation = LeadingDigits(rest);
  if (generation.empty()) return;
  if (Trim(rest.substr(generation.size())) != "obj") return;
  objectIds.push_back(number + " " + generation);
}

void CPDFcompiler::BuildXrefSection() {
  std::size_t t = 0;
  for (std::size_t i = 0; i < bodyLines.size(); ++i) {
    if (bodyLines[i] == "trailer") {
      t = i;
      break;
    }
  }
  std::vector<std::string> trailerLines;
  while (t < bodyLines.size()) {
    const std::string line = bodyLines[t];
    bodyLines.erase(bodyLines.begin() + static_cast<std::ptrdiff_t>(t));
    trailerLines.push_back(line);
    if (line == ">>") break;
  }

#if QEM_CONNECTOR_BUILD
  // An update without objects is no update.
  if (objectIds.empty()) {
    errors.push_back("IDS_ERR_NOOBJECTS");
    return;
  }
#endif

  for (std::size_t k = 0; k + 1 < objectIds.size(); ++k) {
    for (std::size_t m = k + 1; m < objectIds.size(); ++m) {
      if (ToNumber(GetObjectNumber(objectIds[m])) < ToNumber(GetObjectNumber(objectIds[k])))
        std::swap(objectIds[k], objectIds[m]);
    }
  }

  long highest = 0;
  for (const std::string& id : objectIds) highest = std::max(highest, ToNumber(GetObjectNumber(id)));
  char line[64];
  xrefLines.push_back("xref");
  xrefLines.push_back("0 1 ");
  std::snprintf(line, sizeof line, "%.10ld 65535 f", highest + 1);
  xrefLines.push_back(line);

  std::vector<std::string> run;
  long start = 0;
  long previous = 0;
  auto closeRun = [&] {
    if (run.empty()) return;
    std::snprintf(line, sizeof line, "%ld %zu ", start, run.size());
    xrefLines.push_back(line);
    xrefLines.insert(xrefLines.end(), run.begin(), run.end());
    run.clear();
  };
  for (const std::string& id : objectIds) {
    const long number = ToNumber(GetObjectNumber(id));
    if (run.empty() || number != previous + 1) {
      closeRun();
      start = number;
    }
    previous = number;
    std::snprintf(line, sizeof line, "> %.5ld n", ToNumber(GetGeneration(id)));
    run.push_back("<" + id + line);
  }
  closeRun();

  xrefLines.insert(xrefLines.end(), trailerLines.begin(), trailerLines.end());
  xrefLines.push_back("startxref");
  xrefLines.push_back("<start>");
}

std::string CPDFcompiler::OutputPath() const {
  std::string folder = outputDir == "<default>" ? templateDir : outputDir;
  EnsureTrailingBackslash(folder);
  return folder + (outputName == "<default>" ? defaultOutputName : outputName);
}

bool CPDFcompiler::WriteOutput() {
  BuildXrefSection();
  if (!errors.empty()) {
    std::string text;
    for (const std::string& error : errors) text += error + "\r\n";
    CompilerLog().Write("PDFcompiler.WritePDF:");
    CompilerLog().Write(text.c_str());
    return false;
  }
  const std::string outputPath = OutputPath();
  const std::string indexPath = outputPath + ".idx";
  DeleteFileA(outputPath.c_str());
  DeleteFileA(indexPath.c_str());
  bool written = false;
  try {
    written = WriteFiles(outputPath, indexPath);
  } catch (const std::exception& fault) {
    CompilerLog().Write((std::string("WriteOutput fails: ") + fault.what()).c_str());
  }
  // Neither file is left half-written for the next step to take as a finished update.
  if (!written) {
    DeleteFileA(outputPath.c_str());
    DeleteFileA(indexPath.c_str());
  }
  return written;
}

std::uint64_t CPDFcompiler::Position(const CPDFwFile& output) const { return output.Position() + m_counted; }

bool CPDFcompiler::WriteFiles(const std::string& outputPath, const std::string& indexPath) {
  m_counted = 0;
  CPDFwFile output;
  CPDFwFile index;
  if (!output.Create(outputPath)) {
    CompilerLog().Write("PDFcompiler.WritePDF: Error on open file out!");
    return false;
  }
  if (!index.Create(indexPath)) {
    CompilerLog().Write("PDFcompiler.WritePDF: Error on open file idx!");
    return false;
  }
  std::string pending;
  for (const std::string& line : bodyLines) {
    // The signature value follows: the reader finds its range behind this mark.
    if (line == "/Contents ") index.Write(";signature\r\n");
    if (!line.empty() && line[0] == '#') {
      const std::uint64_t start = Position(output);
      IncludeFile(output, line);
      index.Write(line + "  " + Hex32(start) + " " + Hex32(Position(output)) + "\n");
      continue;
    }
    if (EndsWithObj(line)) {
      if (!pending.empty()) index.Write(pending + " " + Hex32(Position(output)) + "\n");
      pending = line + "  " + Hex32(Position(output));
      SetObjectOffset(line, static_cast<unsigned>(Position(output) & 0xFFFFFFFFu));
    }
    output.Write(line + "\r\n");
  }
  if (!pending.empty()) index.Write(pending + "  " + Hex32(Position(output)) + "\r\n");
  SetStartXref(static_cast<unsigned>(Position(output) & 0xFFFFFFFFu));
  for (const std::string& line : xrefLines) output.Write(line + "\r\n");
  index.Write("xref  " + Hex32(Position(output)) + "\r\n");
  output.Write("%%EOF\r\n");
  index.Write("EOF  " + Hex32(Position(output)) + "\r\n");
  return true;
}

void CPDFcompiler::SetObjectOffset(const std::string& objectLine, unsigned offset) {
  std::string key = Trim(objectLine);
  key = TrimRight(key.size() >= 4 ? key.substr(0, key.size() - 4) : std::string());
  key = "<" + key + ">";
  char number[16];
  std::snprintf(number, sizeof number, "%.10u", offset);
  for (std::string& line : xrefLines) {
    if (line.compare(0, key.size(), key) != 0) continue;
    for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 10))
      line.replace(at, key.size(), number);
    return;
  }
}

void CPDFcompiler::SetStartXref(unsigned offset) {
  if (!xrefLines.empty()) xrefLines.back() = std::to_string(offset);
}

void CPDFcompiler::IncludeFile(CPDFwFile& output, const std::string& line) {
  // The included file may be the document's own source.
  if (document) document->CloseFile();
  if (!StartsWith(line, "#include")) return;
  const std::string name = DirectiveValue(line, 9);
  std::string path = name;
  if (!PdfFileExists(path) || PdfIsDirectory(path)) {
    path = templateDir;
    EnsureTrailingBackslash(path);
    path += name;
  }
  if (name.empty() || !PdfFileExists(path) || PdfIsDirectory(path)) return;
  CPDFwFile source;
  if (!source.OpenRead(path)) {
    CompilerLog().Write("PDFcompiler.HandleOption: Error on file open!");
    return;
  }
  const std::uint64_t size = source.Size();
  const bool counted = !countedInclude.empty() && path == countedInclude;
  // Copied in blocks: the document being signed is never held whole in memory.
  if (counted)
    m_counted += size;
  else
    CopyFileBytes(source, output, size);
  char last = '\n';
  if (size > 0) {
    source.Seek(size - 1);
    source.Read(&last, 1);
  }
  if (last != '\n') {
    if (counted)
      ++m_counted;
    else
      output.Write("\n", 1);
  }
}
