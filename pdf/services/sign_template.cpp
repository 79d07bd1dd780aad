// CqemSignTemplate: reading qemSignature.cfg and the picture file it names.
#include "pdf/services/sign_template.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/base/log.h"
#include "platform/os/ascii_case.h"

namespace {

bool IsFile(const std::string& path) {
  std::error_code error;
  // The overload with an error code does not throw: a missing or unreachable path simply answers
  // false.
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

std::string Lower(std::string text) { return platform::LowerAsciiText(text); }

std::string Upper(std::string text) { return platform::UpperAsciiText(text); }

std::string TrimBoth(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Optional blanks and sign, then digits; 0 without a digit.
int ReadInteger(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// A decimal number with '.' as the decimal point whatever the locale; 0.0 when none is there.
double ReadDecimal(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return 0.0;
  // std::from_chars skips no blanks and rejects a leading '+', so both are stepped over by hand; a
  // '-' it reads itself.
  if (text[at] == '+') ++at;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  return error == std::errc() ? value : 0.0;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The lines of a template text: CR, LF and CR LF end lines (with crIsOwnEnd a CR LF is two
// ends), leading blanks go, empty lines and ";" comments are skipped.
template <class Apply>
void ForEachLine(const std::string& text, bool crIsOwnEnd, Apply apply) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\r') {
      ++at;
      if (!crIsOwnEnd && at < text.size() && text[at] == '\n') ++at;
      continue;
    }
    if (text[at] == '\n') {
      ++at;
      continue;
    }
    while (at < text.size() && text[at] == ' ') ++at;
    // A last line without a line end gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    // Apply never receives an empty line, so the callbacks may read line[0] unchecked. Blanks at
    // the end of a line are still there.
    if (at < end && text[at] != ';') apply(text.substr(at, end - at));
    at = end;
  }
}

CqemLog& TemplateLog() {
  static CqemLog log;
  return log;
}

}  // namespace

void CqemSignTemplate::Reset() {
  // Puts back the defaults that Load builds on. m_pageCount, m_moduleFolder and m_dateFormat are
  // not touched.
  m_visible = m_textVisible = m_pictureVisible = m_pictureUsable = m_textUsable = false;
  m_saysVisible = false;
  m_spareText.clear();
  m_bigLine.clear();
  m_lineCount = 0;
  for (std::string& line : m_lines) line.clear();
  m_offsetX = m_offsetY = 0.0;
  m_fontFactor = m_fontFactorA = m_fontFactorB = 1.0;
  m_textRotation = 0;
  m_layoutMode = 0;
  m_pictureShare = 0;
  m_scale = 0;
  m_picturePosition = "RT";
  m_pictureFile.clear();
  m_objects.clear();
  m_page = 1;
  m_top = m_left = 0;
  m_width = 40;
  m_height = 20;
  m_firstFieldName.clear();
  m_nextFieldName.clear();
}

// Reads one template over the current settings: apart from the font factors, the rotation and the
// picture objects, a value the file does not name keeps what it had before. Call Reset first to
// start from the defaults. A missing, unreadable or empty file answers false before anything is
// changed.
bool CqemSignTemplate::Load(const char* path) {
  if (!path || !*path || !IsFile(path)) return false;
  std::string text;
  if (!ReadWhole(path, text) || text.empty()) return false;
  try {
    // 0.0 stands for "not given" while the lines are read, so that A and B can inherit the general
    // factor below. With fontfaktor=1,5 and fontfaktora=3 the general factor is 1.5, A is cut to
    // 2.0 and B becomes 1.5. The general factor itself is not clamped.
    m_fontFactor = m_fontFactorA = m_fontFactorB = 0.0;
    m_textRotation = 0;
    // Each file starts outside any section: lines before its first header are ignored
    // whatever an earlier file ended with.
    Section section = Section::kNone;
    ForEachLine(text, false, [&](const std::string& line) { ApplyLine(line, section); });
    if (m_fontFactor == 0.0) m_fontFactor = 1.0;
    if (m_fontFactorA == 0.0) m_fontFactorA = m_fontFactor;
    if (m_fontFactorB == 0.0) m_fontFactorB = m_fontFactor;
    m_fontFactorA = std::clamp(m_fontFactorA, 0.2, 2.0);
    m_fontFactorB = std::clamp(m_fontFactorB, 0.2, 2.0);
    if (m_textRotation != 90) m_textRotation = 0;
    m_objects.clear();
    // Has to run before HasPicture, which looks up the objects this call fills.
    if (IsFile(m_pictureFile)) LoadPictureFile(m_pictureFile);
    m_textVisible = HasText();
    // Set before HasPicture because GetPictureAspectRatio answers 0.0 while m_visible is false,
    // and the picture would then never count as usable. This also replaces what [global] visible
    // stored; m_saysVisible keeps the file's own word.
    m_visible = m_textVisible || m_pictureVisible;
    m_pictureVisible = HasPicture();
    return true;
  } catch (const std::exception& fault) {
    TemplateLog().Write((std::string("template load fails: ") + fault.what()).c_str());
    // Values applied before the exception stay; clearing the flags keeps the partly loaded
    // template from being shown.
    ClearVisibility();
    return false;
  }
}

void CqemSignTemplate::ApplyLine(const std::string& line, Section& section) {
  if (line[0] == '[') {
    const std::string header = Lower(line);
    // The whole line is compared, in any letter case. A header with a blank after its bracket is
    // unknown, and the lines below it are ignored.
    section = header == "[global]"    ? Section::kGlobal
              : header == "[picture]" ? Section::kPicture
              : header == "[text]"    ? Section::kText
              : header == "[auto]"    ? Section::kAuto
                                      : Section::kUnknown;
    return;
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  // The key is not trimmed: "left=5" is applied, "left =5" matches nothing. Only the first '='
  // splits, so a value may contain more of them.
  const std::string key = Lower(line.substr(0, equals));
  const std::string value = line.substr(equals + 1);
  switch (section) {
    case Section::kGlobal: ApplyGlobal(key, value); break;
    case Section::kPicture: ApplyPicture(key, value); break;
    case Section::kText: ApplyText(key, value); break;
    default: break;
  }
}

void CqemSignTemplate::ApplyGlobal(const std::string& key, const std::string& value) {
  if (key == "visible") {
    m_visible = Lower(value) == "true";
    m_saysVisible = m_visible;
  } else if (key == "ptmode") {
    m_layoutMode = ReadInteger(value);
    if (m_layoutMode < 0 || m_layoutMode > 4) m_layoutMode = 0;
  } else if (key == "splitpic") {
    m_pictureShare = ReadInteger(value);
    if (m_pictureShare < 0 || m_pictureShare > 100) m_pictureShare = 99;
  } else if (key == "page") {
    m_page = ReadInteger(value);
    // A negative page counts from the end: with 10 pages, -1 becomes 10 and -10 becomes 1. This
    // needs SetPageCount before Load; without a page count a negative page becomes 1.
    if (m_page < 0 && m_pageCount > 0) m_page += m_pageCount + 1;
    if (m_page < 0) m_page = 1;
  } else if (key == "left") {
    m_left = ReadInteger(value);
  } else if (key == "top") {
    m_top = ReadInteger(value);
  } else if (key == "width") {
    m_width = ReadInteger(value);
  } else if (key == "height") {
    m_height = ReadInteger(value);
  } else if (key == "first sign field name") {
    m_firstFieldName = value;
  } else if (key == "next sign field name") {
    m_nextFieldName = value;
  }
}

void CqemSignTemplate::ApplyPicture(const std::string& key, const std::string& value) {
  if (key == "visible") {
    m_pictureVisible = Lower(value) == "true";
  } else if (key == "filename") {
    const std::string name = TrimBoth(value);
    std::string beside = m_moduleFolder;
    if (!beside.empty() && beside.back() != '/') beside += '/';
    beside += name;
    // The name is tried as given, then below the module folder. If neither is a file the path is
    // emptied, which also drops a picture an earlier template named.
    m_pictureFile = IsFile(name) ? name : (!name.empty() && IsFile(beside)) ? beside : std::string();
  } else if (key == "position") {
    const std::string position = Upper(value);
    // The order of the letters counts: "lb" is taken as "LB", while "BL" falls back to "RT"
    // because B is not allowed first.
    const bool valid = position.size() == 2 && std::string("RLC").find(position[0]) != std::string::npos &&
                       std::string("TBC").find(position[1]) != std::string::npos;
    m_picturePosition = valid ? position : "RT";
  } else if (key == "scale") {
    m_scale = ReadInteger(value);
    if (m_scale < 0 || m_scale > 100) m_scale = 100;
  }
}

void CqemSignTemplate::ApplyText(const std::string& key, const std::string& value) {
  // Font factors may be written with a decimal comma, so "1,25" reads as 1.25; the offsets go to
  // ReadDecimal without this replacement.
  auto factor = [&value] {
    std::string decimal = value;
    std::replace(decimal.begin(), decimal.end(), ',', '.');
    return ReadDecimal(decimal);
  };
  if (key == "visible") {
    m_textVisible = Lower(value) == "true";
  } else if (key == "bigline") {
    m_bigLine = value;
  } else if (key == "linecount") {
    m_lineCount = ReadInteger(value);
    // 0 makes HasText work out the count from the lines themselves.
    if (m_lineCount < 0 || m_lineCount > kMaxLines) m_lineCount = 0;
  } else if (key.rfind("line", 0) == 0) {
    const int number = ReadInteger(key.substr(4));
    if (number >= 1 && number <= kMaxLines) m_lines[number - 1] = value;
  } else if (key == "offsetx") {
    m_offsetX = ReadDecimal(value);
  } else if (key == "offsety") {
    m_offsetY = ReadDecimal(value);
  } else if (key == "fontfaktor") {
    m_fontFactor = factor();
  } else if (key == "fontfaktora") {
    m_fontFactorA = factor();
  } else if (key == "fontfaktorb") {
    m_fontFactorB = factor();
  } else if (key == "textrotate") {
    m_textRotation = ReadInteger(value);
  } else if (key == "sigdateformate") {
    m_dateFormat = value;
  }
}

// Splits the picture file into named objects. Below a header, a line belongs to the stream, is a
// name=value property, or is added to the object's value. Lines before the first header are
// ignored.
void CqemSignTemplate::LoadPictureFile(const std::string& path) {
  std::string text;
  if (!ReadWhole(path, text)) return;
  CqemTemplateObject* current = nullptr;
  ForEachLine(text, true, [&](const std::string& line) {
    // Tested before the stream mode, so a line starting with '[' is never taken as stream data.
    if (line[0] == '[') {
      if (line.size() >= 2 && line.back() == ']') {
        m_objects.push_back(CqemTemplateObject{line.substr(1, line.size() - 2), {}, {}, {}, {}, false});
        // push_back may move the vector's elements, so the pointer is taken anew after each one
        // and must not be kept across it.
        current = &m_objects.back();
      }
      return;
    }
    if (!current) return;
    if (line == "stream") {
      current->stream.clear();
      current->streamMode = true;
      return;
    }
    if (line == "endstream") {
      current->streamMode = false;
      return;
    }
    if (current->streamMode) {
      // Stream lines are joined without their line ends.
      current->stream += line;
      return;
    }
    // Searching from the second character keeps a property name from being empty; "=abc" goes to
    // the value instead.
    const std::size_t equals = line.find('=', 1);
    if (equals != std::string::npos) {
      std::string name = line.substr(0, equals);
      name.erase(name.find_last_not_of(' ') + 1);
      std::string value = line.substr(equals + 1);
      value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
      const bool known = std::find(current->propertyNames.begin(), current->propertyNames.end(), name) !=
                         current->propertyNames.end();
      // The first property of a name wins, whereas in the template a later key overwrites an
      // earlier one. Both vectors grow together, as the lookups use one index for both.
      if (!name.empty() && !value.empty() && !known) {
        current->propertyNames.push_back(name);
        current->propertyValues.push_back(value);
      }
      return;
    }
    // One pair of enclosing quotes is removed and the pieces are joined without a separator: 'ab'
    // followed by cd gives abcd.
    if (line.size() >= 2 && line.front() == '\'' && line.back() == '\'')
      current->value += line.substr(1, line.size() - 2);
    else
      current->value += line;
  });
}

// The setters hand back the previous value, so a caller can restore it, and check no range. A
// later Load may overwrite what they set.
int CqemSignTemplate::SetPageCount(int value) { return std::exchange(m_pageCount, value); }
int CqemSignTemplate::SetPage(int value) { return std::exchange(m_page, value); }
int CqemSignTemplate::SetTop(int value) { return std::exchange(m_top, value); }
int CqemSignTemplate::SetLeft(int value) { return std::exchange(m_left, value); }
int CqemSignTemplate::SetWidth(int value) { return std::exchange(m_width, value); }
int CqemSignTemplate::SetHeight(int value) { return std::exchange(m_height, value); }
bool CqemSignTemplate::SetVisible(bool value) { return std::exchange(m_visible, value); }

void CqemSignTemplate::ClearVisibility() {
  m_visible = m_textVisible = m_pictureVisible = m_pictureUsable = m_textUsable = false;
  m_saysVisible = false;
}

// Also fills in a missing line count, so it is more than a query. The text counts as usable when
// there are lines or just a picture file; the answer is still the visible flag the template set.
bool CqemSignTemplate::HasText() {
  m_textUsable = false;
  if (m_lineCount == 0) {
    // The highest filled line decides: with only line1 and line4 set the count is 4, and the empty
    // lines between are kept.
    for (int n = kMaxLines; n >= 1; --n) {
      if (!m_lines[n - 1].empty()) {
        m_lineCount = n;
        break;
      }
    }
  }
  if (m_pictureFile.empty() && m_lineCount == 0) return false;
  m_textUsable = true;
  return m_textVisible;
}

bool CqemSignTemplate::HasPicture() {
  m_pictureUsable = false;
  // Usable means a file was found, its qemExtObj object has properties, and the ratio is above
  // zero. The ratio is 0.0 for a hidden picture, so such a picture is never marked usable.
  if (!m_pictureFile.empty() && GetExtObjCount() > 0 && GetPictureAspectRatio() > 0.001) {
    m_pictureUsable = true;
    return m_pictureVisible;
  }
  return false;
}

std::string CqemSignTemplate::GetLine(int n) const {
  // n counts from 0 while the file counts from 1: GetLine(0) is "line1". Lines past the line count
  // read as empty even when the file filled them.
  if (!IsTextVisible() || n < 0 || n >= kMaxLines || n >= m_lineCount) return {};
  return m_lines[n];
}

// Names match exactly, including case, and the first of several equal names is found. The pointer
// goes into m_objects, so it is void after the next Reset or successful read by Load.
const CqemTemplateObject* CqemSignTemplate::FindObject(const char* name) const {
  if (!name) return nullptr;
  for (const CqemTemplateObject& object : m_objects)
    if (object.name == name) return &object;
  return nullptr;
}

std::string CqemSignTemplate::GetObjectValue(const char* name) const {
  const CqemTemplateObject* object = FindObject(name);
  return object ? object->value : std::string();
}

std::string CqemSignTemplate::GetObjectStream(const char* name) const {
  const CqemTemplateObject* object = FindObject(name);
  return object ? object->stream : std::string();
}

std::string CqemSignTemplate::GetObjectProperty(const CqemTemplateObject* object, const char* property) const {
  if (!object || !property) return {};
  for (std::size_t i = 0; i < object->propertyNames.size(); ++i)
    if (object->propertyNames[i] == property) return object->propertyValues[i];
  return {};
}

std::string CqemSignTemplate::GetProperty(const char* name, const char* property) const {
  // An unknown object arrives as null, which GetObjectProperty answers with an empty text.
  return GetObjectProperty(FindObject(name), property);
}

int CqemSignTemplate::GetExtObjCount() const {
  const CqemTemplateObject* object = FindObject("qemExtObj");
  return object ? static_cast<int>(object->propertyNames.size()) : 0;
}

std::string CqemSignTemplate::GetExtObjValue(int n) const {
  const CqemTemplateObject* object = FindObject("qemExtObj");
  if (!object || n < 0 || n >= static_cast<int>(object->propertyValues.size())) return {};
  // Values come in the order of the file, as the properties were appended while reading.
  return object->propertyValues[static_cast<std::size_t>(n)];
}

double CqemSignTemplate::GetPictureAspectRatio() const {
  if (!m_pictureVisible || !m_visible) return 0.0;
  const int width = ReadInteger(GetProperty("Image", "Width"));
  const int height = ReadInteger(GetProperty("Image", "Height"));
  // A missing or non-numeric size reads as 0, so the check avoids a division by zero. Width 200
  // and height 100 give 2.0.
  return height > 0 ? static_cast<double>(width) / height : 0.0;
}
