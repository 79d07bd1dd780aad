// CPDFDoc: the content stream of a visible signature's text. Numbers have three decimals and a
// point whatever the locale; every text goes through EscapePDFText.
#include <algorithm>

#include "pdf/document/document.h"
#include "pdf/fonts/signature_font.h"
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

// The width of a WinAnsi text in the signature font, in units of the font size.
double TextWidth(const std::string& winAnsi) {
  const SignatureFontProgram& font = GetSignatureFontProgram();
  double thousandths = 0;
  for (const char c : winAnsi) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32) thousandths += font.widths[code - 32];
  }
  return thousandths / 1000;
}

// A line as it will be shown: the placeholders of the values known now filled in, as the signer
// texts fill them.
std::string ShownLine(const std::string& winAnsi, const CqemNamedProps& values) {
  std::string line = winAnsi;
  for (int p = 0; p < values.GetCount(); ++p) {
    const std::string key = "#" + values.GetNameAt(p) + "#";
    const std::string value = CPDFDoc::ToWinAnsi(values.GetValueAt(p));
    for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + value.size()))
      line.replace(at, key.size(), value);
  }
  return line;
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
  const std::string bigLine = tpl.IsTextVisible() ? ToWinAnsi(tpl.GetBigLine()) : std::string();
  if (r == 0) {
    // Every line starts half a title size in and must end before the box's right edge, one
    // unit in: the size at which the widest line ends there, in thousandths of a unit below.
    const double a = tpl.GetFontFactorA(), b = tpl.GetFontFactorB();
    double perSize = 0;
    if (!bigLine.empty()) perSize = a * (TextWidth(ShownLine(bigLine, m_properties)) + 0.5);
    for (int i = 0; i < tpl.GetLineCount(); ++i) {
      const std::string line = ToWinAnsi(tpl.GetLine(i));
      if (!line.empty()) perSize = std::max(perSize, b / 2.1 * TextWidth(ShownLine(line, m_properties)) + 0.5 * a);
    }
    if (perSize > 0 && w > 1 && v * perSize > w - 1)
      v = std::max(0.001, static_cast<double>(static_cast<long long>((w - 1) / perSize * 1000)) / 1000);
  }
  m_textLayout = {true, w, h, l, t, v, {}};
  const double f1 = v * tpl.GetFontFactorA();
  const double f2 = v / 2.1 * tpl.GetFontFactorB();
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
  m_textLayout.text = out;
}
