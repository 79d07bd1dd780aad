// CPDFcompiler: turns an update template (a line-oriented text) into a PDF file: the included
// document unchanged, the update's objects, their cross-reference section, the trailer,
// startxref and %%EOF, and beside it an index (".idx") of where each object and each included
// file lies in the output.
//
// Template lines: "#output name", "#path folder" (the last of each wins, wherever it stands),
// "// comment" (dropped), "#include file" (its bytes, an LF added when the last byte is none;
// a missing file writes nothing), other "#" lines (no output, an index line), "N G obj" (its
// offset becomes the cross-reference entry), "trailer" up to ">>" (moved behind the table),
// empty lines (dropped), anything else copied followed by CR LF. A line "/Contents " (the
// signature value follows) puts the line ";signature" into the index in front of the entry of
// the file included next, so that its range can be found again.
//
// The connector build refuses a template without objects ("IDS_ERR_NOOBJECTS" in errors, no
// file touched); the other builds write such an update as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPDFDoc;
class CPDFwFile;

class CPDFcompiler {
 public:
  CPDFcompiler() = default;
  CPDFcompiler(const CPDFcompiler&) = delete;
  CPDFcompiler& operator=(const CPDFcompiler&) = delete;
  virtual ~CPDFcompiler() = default;

  // LoadTemplate, then WriteOutput; true when both succeed. A template that cannot be read
  // touches no file; an output or index that cannot be written is removed again (both go).
  bool Compile();
  bool LoadTemplate();
  bool WriteOutput();
  void Reset();
  void AddTemplateLine(const std::string& line);
  void AddObjectId(const std::string& line);
  void BuildXrefSection();
  void SetObjectOffset(const std::string& objectLine, unsigned offset);
  void SetStartXref(unsigned offset);

  // The output file the template names (its folder and name, or the defaults); valid after
  // LoadTemplate.
  std::string OutputPath() const;

  static std::string LeadingDigits(const std::string& text);
  static std::string GetObjectNumber(const std::string& text);
  static std::string GetGeneration(const std::string& text);

  std::string templatePath;
  std::vector<std::string> xrefLines;
  std::vector<std::string> objectIds;
  std::string outputDir = "<default>";
  std::string outputName = "<default>";
  std::vector<std::string> bodyLines;
  std::string templateDir;
  std::string defaultOutputName;
  // An "#include" of this path is counted, not copied: the output then holds only the rest
  // (the update), while every offset, cross-reference entry and index line is that of the whole
  // file. The byte-range loop compiles this way, so it never copies the document.
  std::string countedInclude;
  // The document whose update this is (not owned, may be null): its source file is closed before
  // a file is included (it may be that file), and a template that cannot be read sets its
  // last-error code.
  CPDFDoc* document = nullptr;
  // Why the last WriteOutput wrote nothing (texts; empty otherwise).
  std::vector<std::string> errors;

 private:
  void IncludeFile(CPDFwFile& output, const std::string& line);
  std::uint64_t Position(const CPDFwFile& output) const;

  std::uint64_t m_counted = 0;  // bytes of counted includes before the current position
  bool WriteFiles(const std::string& outputPath, const std::string& indexPath);
};
