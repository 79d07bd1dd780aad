// CqemSignTemplate: what a visible signature shows and where: visibility of text and picture,
// page and rectangle, the lines of text with their scaling and offsets, and the picture's
// objects (read from the picture file the template names). Filled from `qemSignature.cfg`
// (or the file the document names), then overridden by the document variables through the
// setters; read while the appearance streams are written.
#pragma once

#include <string>
#include <vector>

// One object of the picture file: "[name]", property lines "key = value", a stream between
// "stream" and "endstream", and any other lines as its value text.
struct CqemTemplateObject {
  std::string name;
  std::string value;
  std::string stream;
  std::vector<std::string> propertyNames;
  std::vector<std::string> propertyValues;
  bool streamMode = false;
};

class CqemSignTemplate {
 public:
  static constexpr int kMaxLines = 10;

  CqemSignTemplate() { Reset(); }
  CqemSignTemplate(const CqemSignTemplate&) = delete;
  CqemSignTemplate& operator=(const CqemSignTemplate&) = delete;
  virtual ~CqemSignTemplate() = default;

  // Frees the objects and restores every default but the page count and the date format.
  void Reset();
  // Reads the template (and the picture file it names); false, nothing changed, for a null,
  // empty, missing, unreadable or empty file.
  bool Load(const char* path);
  // The folder a relative picture file name is also looked up in (the module's folder).
  void SetModuleFolder(const std::string& folder) { m_moduleFolder = folder; }

  int SetPageCount(int value);
  int SetPage(int value);
  int SetTop(int value);
  int SetLeft(int value);
  int SetWidth(int value);
  int SetHeight(int value);
  bool SetVisible(bool value);
  void ClearVisibility();
  // The document library's name of ClearVisibility: the visible flags cleared.
  void Clear() { ClearVisibility(); }

  bool HasText();
  bool HasPicture();
  bool IsTextVisible() const { return m_textVisible && m_visible; }
  // Line n + 1 when the text is visible, 0 <= n <= 9 and n below the line count; else empty.
  std::string GetLine(int n) const;

  // The first object of that name, or null; a null name finds nothing.
  const CqemTemplateObject* FindObject(const char* name) const;
  std::string GetObjectValue(const char* name) const;
  std::string GetObjectStream(const char* name) const;
  std::string GetObjectProperty(const CqemTemplateObject* object, const char* property) const;
  std::string GetProperty(const char* name, const char* property) const;
  int GetExtObjCount() const;
  std::string GetExtObjValue(int n) const;
  double GetPictureAspectRatio() const;

  // The document library's names of the same lookups.
  std::string GetValue(const char* section, const char* key) const { return GetProperty(section, key); }
  std::string GetObjectDictionary(const char* name) const { return GetObjectValue(name); }
  std::string GetObjectData(const char* name) const { return GetObjectStream(name); }
  int GetObjectCount() const { return GetExtObjCount(); }
  std::string GetObjectName(int n) const { return GetExtObjValue(n); }

  // Division of a W by H appearance between picture and text (layout mode and picture share).
  void GetPictureSize(double w, double h, double& pw, double& ph) const;
  void GetTextSize(double w, double h, double& tw, double& th) const;
  void GetPictureOrigin(double w, double h, double& px, double& py) const;
  void GetTextOrigin(double w, double h, double& tx, double& ty) const;
  // The document library's names: the outputs are preset by the caller and overwritten here.
  void GetPictureBoxSize(double w, double h, double& bw, double& bh) const { GetPictureSize(w, h, bw, bh); }
  void GetPictureBoxOrigin(double w, double h, double& bx, double& by) const { GetPictureOrigin(w, h, bx, by); }
  void GetTextBoxSize(double w, double h, double& tw, double& th) const { GetTextSize(w, h, tw, th); }
  void GetTextBoxOrigin(double w, double h, double& tl, double& tt) const { GetTextOrigin(w, h, tl, tt); }

  bool IsVisible() const { return m_visible; }
  // The template's own "[global] visible=true": every signature is to be visible, unasked.
  bool SaysVisible() const { return m_saysVisible; }
  bool IsPictureVisible() const { return m_pictureVisible; }
  bool IsPictureUsable() const { return m_pictureUsable; }
  bool IsTextUsable() const { return m_textUsable; }
  const std::string& GetDateFormat() const { return m_dateFormat; }
  const std::string& GetBigLine() const { return m_bigLine; }
  int GetLineCount() const { return m_lineCount; }
  double GetOffsetX() const { return m_offsetX; }
  double GetOffsetY() const { return m_offsetY; }
  double GetFontFactor() const { return m_fontFactor; }
  double GetFontFactorA() const { return m_fontFactorA; }
  double GetFontFactorB() const { return m_fontFactorB; }
  int GetTextRotation() const { return m_textRotation; }
  int GetLayoutMode() const { return m_layoutMode; }
  int GetPageCount() const { return m_pageCount; }
  int GetPictureShare() const { return m_pictureShare; }
  int GetScale() const { return m_scale; }
  const std::string& GetPicturePosition() const { return m_picturePosition; }
  const std::string& GetPictureFile() const { return m_pictureFile; }
  int GetPage() const { return m_page; }
  int GetTop() const { return m_top; }
  int GetLeft() const { return m_left; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  const std::string& GetFirstFieldName() const { return m_firstFieldName; }
  const std::string& GetNextFieldName() const { return m_nextFieldName; }

 private:
  enum class Section { kNone, kGlobal, kPicture, kText, kAuto, kUnknown };
  void ApplyLine(const std::string& line, Section& section);
  void ApplyGlobal(const std::string& key, const std::string& value);
  void ApplyPicture(const std::string& key, const std::string& value);
  void ApplyText(const std::string& key, const std::string& value);
  void LoadPictureFile(const std::string& path);
  double PictureWidthShare(double w, double h) const;

  bool m_visible = false;
  bool m_saysVisible = false;
  bool m_textVisible = false;
  bool m_pictureVisible = false;
  bool m_pictureUsable = false;
  bool m_textUsable = false;
  std::string m_dateFormat;
  std::string m_spareText;
  std::string m_bigLine;
  int m_lineCount = 0;
  std::string m_lines[kMaxLines];
  double m_offsetX = 0.0;
  double m_offsetY = 0.0;
  double m_fontFactor = 1.0;
  double m_fontFactorA = 1.0;
  double m_fontFactorB = 1.0;
  int m_textRotation = 0;
  int m_layoutMode = 0;
  int m_pageCount = 1;
  int m_pictureShare = 0;
  int m_scale = 0;
  std::string m_picturePosition = "RT";
  std::string m_pictureFile;
  std::vector<CqemTemplateObject> m_objects;
  int m_page = 1;
  int m_top = 0;
  int m_left = 0;
  int m_width = 40;
  int m_height = 20;
  std::string m_firstFieldName;
  std::string m_nextFieldName;
  std::string m_moduleFolder;
};
