// CPDFDoc: the content stream of a visible signature's text. Numbers have three decimals and a
// point whatever the locale; every text goes through EscapePDFText.
#include <algorithm>

#include "pdf/document/document.h"
#include "platform/os/number_text.h"

namespace {

// A number of the content stream: three decimals and a point, whatever the locale.
std::string Number(double value) { return platform::FormatFixed(value, 3); }

std::string LfToCr(std::string text) {
  std::replace(text.begin(), text.end(), '\n', '\r');
  return text;
}

// The text state and matrix of a line of text of the size, turned a quarter left or upright.
std::string RotatedMatrix(double size, double x, double y) {
  return "0 Tc 0 Tw 0 Ts 100 Tz 0 Tr 0 " + Number(size) + " " + Number(-size) + " 0 " + Number(x) +
         " " + Number(y) + " Tm\n";
}

std::string UprightMatrix(double size, double x, double y) {
  return "0 Tc 0 Tw 0 Ts 100 Tz 0 Tr " + Number(size) + " 0 0 " + Number(size) + " " + Number(x) +
         " " + Number(y) + " Tm\n";
}

}  // namespace

std::string CPDFDoc::ToWinAnsi(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    bool valid = extra > 0 && i + extra < text.size();
    unsigned code = c & (0x3Fu >> extra);
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (!valid) {
      out += static_cast<char>(c);  // ASCII, or a byte of the code page already
      ++i;
      continue;
    }
    out += code == 0x20AC ? '\x80' : code >= 0xA0 && code <= 0xFF ? static_cast<char>(code) : '?';
    i += extra + 1;
  }
  return out;
}

std::string CPDFDoc::EscapePDFText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

void CPDFDoc::BuildTextAppearance(std::string& out, double w, double h, double l, double t) {
  GetSignTemplate();
  const CqemSignTemplate& tpl = *m_signTemplate;
  const int r = tpl.GetTextRotation() == 90 ? 1 : tpl.GetTextRotation() == 270 ? -1 : 0;
  out.clear();
  double v = r == 0 ? std::min(w / 14, h / 4) : std::min(h / 14, w / 2);
  v = std::min(v, 20.0);
  const double f1 = v * tpl.GetFontFactorA();
  const double f2 = v / 2.1 * tpl.GetFontFactorB();
  const std::string bigLine = tpl.IsTextVisible() ? ToWinAnsi(tpl.GetBigLine()) : std::string();
  out += "q\r";
  if (!bigLine.empty()) {
    const double x = r == 1 ? 0.2 * f1 : r == -1 ? l - f1 : l + 1;
    out += Number(x) + " " + Number(t - h + 1) + " " + Number(w + l - 2) + " " + Number(h - 2) +
           " re\n";
    out += "W* n\rq\r1 0 0 1 -1 -1 cm\r0 g\r1 i\rBT\r/TT0 1 Tf\r";
    const double y = t - h;
    if (r == 1)
      out += RotatedMatrix(f1, 1.5 * f1, y + 1.7 * f1);
    else if (t == 0)
      out += UprightMatrix(f1, r == -1 ? l + 1 : l + 0.5 * f1, t - 1.5 * f1);
    else
      out += UprightMatrix(f1, l + 0.5 * f1, t - 1.1 * f1);
    out += "(" + EscapePDFText(bigLine) + ")Tj\r/TT0 1 Tf\r";
    if (r == 1 && t == 0)
      out += LfToCr(RotatedMatrix(f2, l + 0.5 * f1, y + 1.5 * (f1 + f2)));
    else if (r == 1)
      out += LfToCr(RotatedMatrix(f2, 1.5 * (f1 + f2), y + 1.7 * f1));
    else if (t == 0)
      out += LfToCr(UprightMatrix(f2, l + 0.5 * f1, t - 1.5 * (f1 + f2)));
    else
      out += LfToCr(UprightMatrix(f2, l + 0.5 * f1, t - 1.2 * (f1 + f2)));
  } else {
    out += "1 1 " + Number(w - 2) + " " + Number(h - 2) + " re\r";
    out += "W* n\rq\r1 0 0 1 1 1 cm\r";
    out += "0 0 " + Number(w - 2) + " " + Number(h - 2) + " re\r";
    out += "W n\r1 0 0 1 -1 -1 cm\r0 g\r1 i\rBT\r/TT0 1 Tf\r";
    if (r == 1)
      out += LfToCr(RotatedMatrix(f2, 1.5 * f2, (t - h) + 1.7 * f2));
    else
      out += LfToCr(UprightMatrix(f2, l + 0.5 * f1, t - 1.5 * f2));
  }
  bool first = true;
  for (int i = 0; i < tpl.GetLineCount(); ++i) {
    const std::string line = EscapePDFText(ToWinAnsi(tpl.GetLine(i)));
    if (line.empty()) continue;
    if (!first) out += "0 -1.2 TD\r";
    first = false;
    out += "(" + line + ")Tj\r";
  }
  out += "ET\rQ\rQ\r\n";
}
