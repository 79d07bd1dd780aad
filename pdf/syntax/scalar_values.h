// The simple PDF values: booleans, comments, names, null, numbers, and the writer's inclusion
// directive.
#pragma once

#include <string>
#include <string_view>

#include "pdf/syntax/item.h"

class CPDFvBoolean final : public CPDFvItem {
 public:
  CPDFvBoolean(CPDFDoc* doc, CPDFvItem* parent) : CPDFvItem(PDF_ITEM_BOOLEAN, doc, parent) {}
  // "true" (4) or "false" (5); whatever follows the keyword does not matter.
  PDFoffset ParseText(std::string_view text) override;
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  void Write(CPDFvSink& out) override;
  bool GetValue() const { return m_value; }
  void SetValue(bool value) { m_value = value; }

 private:
  bool m_value = false;
};

class CPDFvComment final : public CPDFvItem {
 public:
  CPDFvComment(CPDFDoc* doc, CPDFvItem* parent) : CPDFvItem(PDF_ITEM_COMMENT, doc, parent) {}
  // From the '%' up to the line end (or the end of the file). From text a comment needs its
  // line end: without one it reads as 0.
  PDFoffset ParseText(std::string_view text) override;
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  void Write(CPDFvSink& out) override;
  const std::string& GetText() const { return m_text; }

 private:
  std::string m_text;
};

class CPDFvName final : public CPDFvItem {
 public:
  CPDFvName(CPDFDoc* doc, CPDFvItem* parent) : CPDFvItem(PDF_ITEM_NAME, doc, parent) {}
  // A slash and the name's bytes with their escapes decoded, at most 254 after the slash; the
  // length counts the bytes as written.
  PDFoffset ParseText(std::string_view text) override;
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  void Write(CPDFvSink& out) override;
  // With the leading slash.
  std::string GetText() const { return m_text; }
  void SetText(const char* text) { m_text = text ? text : ""; }

 private:
  std::string m_text;
};

class PDFvNull final : public CPDFvItem {
 public:
  PDFvNull(CPDFDoc* doc, CPDFvItem* parent) : CPDFvItem(PDF_ITEM_NULL, doc, parent) {}
  // 4, without reading.
  PDFoffset ParseText(std::string_view text) override { return 4; }
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override { return 4; }
  void Write(CPDFvSink& out) override { out.WriteString("null"); }
};

class CPDFvNumeric final : public CPDFvItem {
 public:
  CPDFvNumeric(CPDFDoc* doc, CPDFvItem* parent) : CPDFvItem(PDF_ITEM_NUMERIC, doc, parent) {}
  // Any token: its leading numeric part (0 without one); an integer unless it holds a '.'.
  PDFoffset ParseText(std::string_view text) override;
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  // "%d " or "%.4f " with a point as decimal separator whatever the locale.
  void Write(CPDFvSink& out) override;

  void SetInteger(int value);
  // The integer value is the real one truncated toward zero (saturated to the int range).
  void SetReal(double value);
  bool IsInteger() const { return m_isInteger; }
  int GetInteger() const { return m_integer; }
  double GetReal() const { return m_real; }

 private:
  void SetToken(std::string_view token);

  bool m_isInteger = true;
  int m_integer = 0;
  double m_real = 0;
};

class CPDFvFileInclude final : public CPDFvItem {
 public:
  CPDFvFileInclude(CPDFDoc* doc, CPDFvItem* parent)
      : CPDFvItem(PDF_ITEM_FILE_INCLUDE, doc, parent) {}
  // Output only: never reads.
  PDFoffset ParseText(std::string_view text) override { return Took(0, 0); }
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override { return Took(0, 0); }
  // "\n#include <path>\n", replaced by the file's bytes when the update is compiled.
  void Write(CPDFvSink& out) override;
  const std::string& GetPath() const { return m_path; }
  void SetPath(std::string path) { m_path = std::move(path); }

 private:
  std::string m_path;
};
