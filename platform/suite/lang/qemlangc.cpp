// qemlangc: compiles a language text source ("number<TAB>text" lines) into a language module file.
//
//   qemlangc --language 0x0407 -o deuSEMk.so deuSEMk.txt
//
// Source rules: UTF-8; blank lines and lines starting with '#' are skipped; the number is decimal
// or 0x-hex, 0 to 65535, each number once; the text follows the first TAB, is not empty, and may
// carry the escapes \n \r \t and \\. Any fault names file and line, exits 1 and writes nothing;
// the output is written to a temporary file beside it and renamed into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/suite/lang/internal/language_file.h"

namespace {

using platform::lang::kEntrySize;
using platform::lang::kHeaderSize;
using platform::lang::kMagic;
using platform::lang::kMaxNumber;

// Thrown by the parsing, building and writing helpers and caught in main, which prints the message
// and exits 1. ParseSource catches it once on the way, to put the file and line in front.
struct Fault {
  std::string message;
};

// Gives nullopt for an empty text, a foreign character or a value above limit; signs and blanks
// count as foreign. main uses it for the language id too, so both take the same notation.
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t limit) {
  int base = 10;
  // A bare "0x" is too short for this branch, stays decimal and fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    // Checked after each digit, so value is at most limit before the next multiplication and the
    // 64-bit sum cannot wrap, however many digits follow.
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Strict UTF-8 to UTF-16: overlong forms, surrogates and values past U+10FFFF are faults.
std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0;
    std::size_t extra = 0;
    // The smallest code point that needs this sequence length; a lower result is an overlong form,
    // as C0 80 would be for 0.
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1Fu, extra = 1, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0Fu, extra = 2, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07u, extra = 3, minimum = 0x10000;
    } else {
      throw Fault{"invalid UTF-8"};
    }
    // i + extra is the index of the sequence's last byte, so it must lie inside the text before
    // the loop below reads it.
    if (i + extra >= text.size() && extra > 0) throw Fault{"invalid UTF-8 (cut sequence)"};
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) throw Fault{"invalid UTF-8"};
      // Each continuation byte adds six bits: C3 A4 gives 3 << 6 | 0x24 = 0xE4, 'ä'.
      cp = cp << 6 | (next & 0x3Fu);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      throw Fault{"invalid UTF-8"};
    // Beyond 16 bits a character becomes a surrogate pair: U+1F600 leaves 0xF600, which gives D83D
    // and DE00. It then counts as two units in the index's length.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

// Works on the bytes before ToUtf16 decodes them; this is sound because no byte of a multi-byte
// UTF-8 sequence equals '\\'.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) throw Fault{"'\\' at the end of the text"};
    switch (text[i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        throw Fault{std::string("unknown escape \\") + text[i]};
    }
  }
  return out;
}

// The map yields its numbers in ascending order whatever the order of the source, which the
// reader's binary search depends on.
std::map<std::uint32_t, std::u16string> ParseSource(std::istream& in, const std::string& name) {
  std::map<std::uint32_t, std::u16string> texts;
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    try {
      // Drops the carriage return of a CRLF line end; a written \r escape is still two characters
      // here and survives.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      // Only the first TAB separates, so later ones belong to the text. A line of blanks alone is
      // not skipped but fails here.
      const auto tab = line.find('\t');
      if (tab == std::string::npos) throw Fault{"expected number<TAB>text"};
      const auto number = ParseNumber(std::string_view(line).substr(0, tab), kMaxNumber);
      if (!number) throw Fault{"bad text number (0 to 65535, decimal or 0x-hex)"};
      std::u16string text = ToUtf16(Unescape(std::string_view(line).substr(tab + 1)));
      // The reader reports a text of length 0 as absent, so one could never be loaded.
      if (text.empty()) throw Fault{"empty text"};
      // Compares values, not spellings: "32" and "0x20" collide.
      if (!texts.emplace(*number, std::move(text)).second) {
        throw Fault{"text number " + std::to_string(*number) + " given twice"};
      }
    } catch (const Fault& fault) {
      throw Fault{name + ":" + std::to_string(lineNumber) + ": " + fault.message};
    }
  }
  // getline ends the loop on a read error just as at the file's end; without this check a partly
  // read source would compile as if complete.
  if (in.bad()) throw Fault{name + ": read failed"};
  return texts;
}

void PutU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>(value >> shift & 0xFF));
}

void PutU16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

// Lays out the index in a first pass and the texts in a second. Both walk the same map, so the
// offsets computed first match where the texts land.
std::string BuildFile(std::uint16_t language,
                      const std::map<std::uint32_t, std::u16string>& texts) {
  std::string out(kMagic);
  PutU16(out, language);
  PutU16(out, 0);
  PutU32(out, static_cast<std::uint32_t>(texts.size()));
  // For texts of 4 and 5 units this starts at 16 + 2 * 12 = 40; the second text follows at 50 and
  // the file ends at 62. Every term is even, which keeps the offsets even as the reader demands.
  std::size_t offset = kHeaderSize + texts.size() * kEntrySize;
  for (const auto& [number, text] : texts) {
    PutU32(out, number);
    PutU32(out, static_cast<std::uint32_t>(offset));
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    offset += (text.size() + 1) * 2;
  }
  // offset is now the whole file's size. Offsets narrowed to 32 bits above may have wrapped, but
  // then out is discarded here.
  if (offset > 0xFFFFFFFFu) throw Fault{"texts too large for one module"};
  for (const auto& entry : texts) {
    for (const char16_t unit : entry.second) PutU16(out, unit);
    PutU16(out, 0);
  }
  return out;
}

// Writes through a temporary file beside the target, so a failed build leaves no half file.
// One fixed name per target (the build runs one compiler per output at a time), so a killed
// build leaves at most that file, which the next run truncates and reuses.
void WriteAtomically(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw Fault{path + ": " + std::strerror(errno)};
  std::size_t done = 0;
  bool ok = true;
  // write may take only part of the bytes, so the loop goes on from done; an interrupted call is
  // simply repeated.
  while (ok && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  const int savedErrno = errno;
  // The mode given to open is reduced by the umask and ignored for an existing file, hence fchmod.
  // fsync comes before the rename so that the new name does not appear ahead of its data.
  ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  // close stands on the left so that it runs even after an earlier failure.
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(ok ? errno : savedErrno);
    unlink(temp.c_str());
    throw Fault{path + ": " + reason};
  }
}

// Exit code 2 marks a wrong command line, as against 1 for a fault in the work itself.
int Usage() {
  std::cerr << "usage: qemlangc --language <id> -o <module file> <source.txt>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::string source;
  std::optional<std::uint32_t> language;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option without a value fails the i + 1 test and, starting with '-', ends in Usage below.
    if ((arg == "-o" || arg == "--language") && i + 1 < argc) {
      if (arg == "-o")
        output = argv[++i];
      else
        language = ParseNumber(argv[++i], 0xFFFF);
      if (arg == "--language" && !language) return Usage();
    } else if (!arg.empty() && arg[0] != '-' && source.empty()) {
      source = argv[i];
    } else {
      return Usage();
    }
  }
  // language is tested for presence, not value, so an id of 0 is accepted.
  if (output.empty() || source.empty() || !language) return Usage();
  try {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw Fault{source + ": cannot open"};
    const auto texts = ParseSource(in, source);
    // BuildFile finishes before WriteAtomically is entered, so a fault in the source or the layout
    // leaves an existing output untouched.
    WriteAtomically(output, BuildFile(static_cast<std::uint16_t>(*language), texts));
  } catch (const Fault& fault) {
    std::cerr << "qemlangc: " << fault.message << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "qemlangc: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
