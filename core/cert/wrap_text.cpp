// CqemWrapText: cut, convert, and break long lines for the detail column.
#include "core/cert/wrap_text.h"
#include "core/cert/der_value_text.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

namespace {

// The text is cut, converted to ANSI, and then copied character by character into a new string
// that receives the line breaks. The cut marker is added before the conversion and runs through
// the same loop, where its line ends restart the column count. The caller's string is replaced
// only as the last step, so an earlier failure leaves it as it was.
constexpr DWORD kMaxSourceBytes = 4096;
constexpr int kLineCharacters = 59;
constexpr char kCutMarker[] = "\r\n...\r\n";

// A byte that starts a character (UTF-8 continuation bytes are 10xxxxxx).
bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

DWORD CqemWrapText(CqemString& text) noexcept {
  try {
    std::string source(text.GetText(), std::min(text.GetLength(), kMaxSourceBytes));
    if (text.GetLength() > kMaxSourceBytes) source += kCutMarker;
    CqemString ansi;
    if (!CqemSucceeded(CqemSetAnsiFromUtf8(ansi, source.data(), static_cast<DWORD>(source.size()))))
      return QEM_E_MEMORY;

    const std::string_view in(ansi.GetText(), ansi.GetLength());
    std::string out;
    out.reserve(in.size() + in.size() / 20 + 2);
    int column = 0;  // characters on the current line
    for (std::size_t i = 0; i < in.size(); ++i) {
      const char ch = in[i];
      if (ch == '\r' || ch == '\n') {
        // The "\n" of a pair is skipped here, otherwise "\r\n" would give two line ends.
        if (ch == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
        out += "\r\n";
        column = 0;
        continue;
      }
      if (StartsCharacter(ch)) {
        // The break waits for the 60th character. A line of exactly 59 followed by its own line
        // end therefore gets no empty line after it.
        if (column == kLineCharacters) {
          out += "\r\n";
          column = 0;
        }
        ++column;
      }
      out += ch;
    }
    CqemString wrapped;
    if (!CqemSucceeded(wrapped.SetBytes(out.data(), static_cast<DWORD>(out.size()))))
      return QEM_E_MEMORY;
    text.MoveFrom(wrapped);
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}
