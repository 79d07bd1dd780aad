// The kit's signing entries on qpdf: a signature field or a signature written as an incremental
// update behind the document's bytes, its byte ranges set and handed to the registered handler.
// The update is written by this file's own appender; qpdf reads the objects it changes.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/fault.h"
#include "platform/os/handles.h"
#include "platform/os/number_text.h"
#include "platform/os/text.h"
#include "platform/pdfkit/internal/kit_object.h"
#include "platform/pdfkit/pdf_secure.h"

namespace {

using platform::pdfkit::FindKit;
using platform::pdfkit::KitObject;
using platform::pdfkit::PendingSignature;

// Bytes reserved for the signature value (twice as many hex digits).
constexpr std::size_t kContentsBytes = 16384;
// Width of each number of the /ByteRange placeholder.
constexpr std::size_t kRangeWidth = 10;
// kErrorField and kErrorSign tell which kind of pending operation a save could not build,
// kErrorSave stands for an exception during a save, and kErrorNoDocument is also the answer for an
// unknown kit object.
constexpr LONG kErrorNoDocument = -10001, kErrorField = -10002, kErrorSave = -10003, kErrorSign = -10004;
// Annotation flags of the widget: 4 is the Print bit, 132 is Print plus Locked (128 + 4).
constexpr int kFlagPrint = 4, kFlagPrintLocked = 132;

// The settings behind a signature token. The setters fill it and BuildUpdate reads it when the
// document is saved, not when the operation is requested, so a setting changed between the two
// still takes effect. The object must live until the save, because the kit object keeps only its
// token.
class SignatureObject final : public platform::HandleObject {
 public:
  // Counted from 1; BuildUpdate clamps it to the pages the document has.
  int page = 1;
  // Left, bottom, right, top in page units. The zeros of a new object have no area, which makes
  // the signature invisible.
  float rect[4] = {0, 0, 0, 0};
  // Empty is a valid state: an empty date becomes the current time, an empty field name a
  // generated one, and empty name, reason and location leave their keys out.
  std::string name, reason, date, location, fieldName, fontName, text1, text2, image, timeStampUrl;
  // Zero or less stands for 12 points; the size is an upper limit, since AppearanceText shrinks it
  // to fit.
  float fontSize = 0;
  LONG stroke = -1, fill = -1;
  void* userData = nullptr;
  bool hasSignature = false;  // a field read from the document that holds a value
};

std::shared_ptr<SignatureObject> FindSignature(DWORD signature) {
  return platform::HandleGet<SignatureObject>(signature);
}

// Answers a reference to the one pointer of the process, so the same call reads and sets it. The
// record itself is not copied: it has to stay valid until another is registered or
// PdfSecureUnInitialize clears the pointer.
const PdfSignatureHandlerRecord*& Handler() {
  static const PdfSignatureHandlerRecord* record = nullptr;
  return record;
}

// One record for each thread, so that PdfSecureGetPdf can answer a plain pointer without the
// caller freeing it. The next call on the same thread overwrites it, even for another kit object.
PdfKitBytes& LastBytes() {
  static thread_local PdfKitBytes bytes{};
  return bytes;
}

// Backslash and both parentheses get a backslash, because an unbalanced parenthesis would end the
// string early: a(b becomes (a\(b).
std::string Literal(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')') out.push_back('\\');
    out.push_back(c);
  }
  return out + ")";
}

// UTF-8 text in WinAnsiEncoding (Latin-1 code points as they are, others "?").
std::string WinAnsi(const std::string& text) {
  // Works on UTF-16 units, so a character written as a surrogate pair gives two question marks.
  std::string out;
  for (char16_t unit : platform::Utf8ToUtf16(text)) out.push_back(unit < 256 ? static_cast<char>(unit) : '?');
  return out;
}

// Declared ahead because AppearanceText formats its numbers with it before the definition below.
std::string Number(double value);

// Helvetica's widths of WinAnsiEncoding's codes 32 to 255, thousandths of the size (codes the
// encoding leaves free as a space).
constexpr int kHelveticaWidths[224] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 350,
    556, 278, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 278, 611, 278,
    278, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 278, 500, 667,
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 556, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500,
};

// A WinAnsi line's width in Helvetica, in units of the font size.
double HelveticaWidth(const std::string& winAnsi) {
  // Summed as integers and divided once at the end: "AB" is 667 + 667 = 1334, so 1.334, or about
  // 16 points at size 12.
  int thousandths = 0;
  for (const char c : winAnsi) {
    // Without the cast a Latin-1 letter above 127 could be a negative char and index in front of
    // the table.
    const auto code = static_cast<unsigned char>(c);
    // Control codes have no entry and count as no width; code 255 reaches the last of the 224
    // entries.
    if (code >= 32) thousandths += kHelveticaWidths[code - 32];
  }
  return thousandths / 1000.0;
}

// The appearance of a visible signature: the first text on top, the second's lines below, in
// Helvetica sized to the rectangle; where the widest line would pass the right edge at that
// size, smaller until it ends there.
std::string AppearanceText(const SignatureObject& sig) {
  std::vector<std::string> lines;
  if (!sig.text1.empty()) lines.push_back(sig.text1);
  std::size_t start = 0;
  // Empty lines between others are kept, but a newline at the very end opens no further line:
  // "a\nb\n" gives two lines.
  while (start < sig.text2.size()) {
    const std::size_t end = sig.text2.find('\n', start);
    lines.push_back(sig.text2.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const double height = sig.rect[3] - sig.rect[1];
  double size = sig.fontSize > 0 ? sig.fontSize : 12.0;
  // Each line takes 1.2 times the size, and 0.3 is left for the descenders of the last one. Two
  // lines in a height of 20 allow 20 / 2.7, about 7.4 points. With no lines, as under a picture
  // alone, the size stays as it was.
  if (!lines.empty()) size = std::min(size, height / (1.2 * static_cast<double>(lines.size()) + 0.3));
  // The lines start two points in and keep two points from the right edge.
  const double room = sig.rect[2] - sig.rect[0] - 4;
  double widest = 0;
  // Measured on the converted text, since those are the bytes that are drawn.
  for (const std::string& line : lines) widest = std::max(widest, HelveticaWidth(WinAnsi(line)));
  // Rounded down to hundredths because Number writes two decimals and rounding up could pass the
  // edge again: a room of 100 and a widest line of 9.3 give 10.7526, written as 10.75. A rectangle
  // narrower than its margins keeps the size.
  if (widest > 0 && room > 0 && size * widest > room) size = std::floor(room / widest * 100) / 100;
  // TL sets the line distance that each T* moves down, and Td puts the first baseline one font
  // size below the top: height 50 and size 12 give a baseline at 38. The name /Helv has to match
  // the font resource BuildUpdate writes.
  std::string out = "BT /Helv " + Number(size) + " Tf " + Number(size * 1.2) + " TL 2 " + Number(height - size) + " Td";
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? " T* " : " ") + Literal(WinAnsi(lines[i])) + " Tj";
  return out + " ET";
}

// A baseline or progressive JPEG file's size and colour space, read from its frame header:
// false for anything else, which the appearance then leaves out.
struct JpegPicture {
  // The complete file, which goes into the document unchanged as the image stream's data.
  std::string bytes;
  int width = 0, height = 0;
  // Points to a string literal, so nothing owns it; null stands for a component count without a
  // colour space here.
  const char* colourSpace = nullptr;
};
// Walks the marker segments from the start until the first frame header and takes the size from
// there; no picture data are decoded. On false the picture may be partly filled and must not be
// used.
bool ReadJpeg(const std::string& path, JpegPicture& picture) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  picture.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::string& b = picture.bytes;
  // Through unsigned char, since a negative char would spoil the comparisons and the shifts below.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(b[at]); };
  if (b.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
  // The bound covers the four bytes read at once, two of the marker and two of the length.
  for (std::size_t at = 2; at + 4 <= b.size();) {
    if (byte(at) != 0xFF) return false;
    const unsigned marker = byte(at + 1);
    const std::size_t length = (static_cast<std::size_t>(byte(at + 2)) << 8) | byte(at + 3);
    // The length counts its own two bytes, so a smaller value cannot be right.
    if (length < 2) return false;
    // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditions), which share the range but hold no size.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Behind marker and length come one byte of precision, two of height, two of width and one
      // for the number of components, ten bytes in all.
      if (at + 10 > b.size()) return false;
      picture.height = (byte(at + 5) << 8) | byte(at + 6);
      picture.width = (byte(at + 7) << 8) | byte(at + 8);
      const int components = byte(at + 9);
      picture.colourSpace = components == 1 ? "/DeviceGray" : components == 3 ? "/DeviceRGB"
                            : components == 4 ? "/DeviceCMYK" : nullptr;
      // A height or width of 0 is refused here, which also keeps AppearancePicture from dividing
      // by zero.
      return picture.width > 0 && picture.height > 0 && picture.colourSpace;
    }
    // The marker's two bytes are not part of the length: a length of 16 moves on by 18.
    at += 2 + length;
  }
  return false;
}

// The picture drawn at the left of the rectangle, as large as fits with its proportions.
std::string AppearancePicture(const SignatureObject& sig, const JpegPicture& picture) {
  const double width = sig.rect[2] - sig.rect[0], height = sig.rect[3] - sig.rect[1];
  // The smaller ratio wins so that both sides fit: a picture of 400 by 200 in a rectangle of 200
  // by 50 gets 0.25 and is drawn 100 by 50.
  const double scale = std::min(width / picture.width, height / picture.height);
  // An image fills the unit square, so the matrix carries its drawn size, and the last number
  // centres it vertically. q and Q confine the matrix to the picture; the text behind it would be
  // scaled too without them. /Img has to match the resource name in BuildUpdate.
  return "q " + Number(picture.width * scale) + " 0 0 " + Number(picture.height * scale) + " 0 " +
         Number((height - picture.height * scale) / 2) + " cm /Img Do Q ";
}

// A PDF number: a point whatever locale the caller's process set.
std::string Number(double value) { return platform::FormatFixed(value, 2); }

// Local time with its distance from UTC.
std::string PdfDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];  // room for any offset the compiler cannot bound
  // In minutes. The sign is printed apart and the parts are made from the absolute value: -12600
  // seconds are -210 minutes and come out as -03'30'.
  const long offset = local.tm_gmtoff / 60;
  std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60,
                std::labs(offset) % 60);
  return text;
}

// The dictionary's text with keys replaced by the given texts.
std::string WithKeys(QPDFObjectHandle dictionary, const std::vector<std::pair<std::string, std::string>>& keys) {
  // The copy keeps the open document unchanged. It is also a direct object, so unparse gives the
  // dictionary's contents, where an indirect one would give only its reference.
  QPDFObjectHandle copy = dictionary.shallowCopy();
  // Removed first, because a key may stand only once in a dictionary. A key the dictionary does
  // not have is simply added.
  for (const auto& [key, value] : keys) copy.removeKey(key);
  std::string text = copy.unparse();
  // The last ">>" closes the dictionary itself, as inner ones end before it: << /A 1 >> with /B 2
  // becomes << /A 1 /B 2 >>.
  const std::size_t end = text.rfind(">>");
  if (end == std::string::npos) return text;
  std::string added;
  for (const auto& [key, value] : keys) added += key + " " + value + " ";
  return text.substr(0, end) + added + text.substr(end);
}

std::string WithKey(QPDFObjectHandle dictionary, const std::string& key, const std::string& value) {
  return WithKeys(dictionary, {{key, value}});
}

// An array's items as text plus one more item.
std::string ArrayWith(QPDFObjectHandle array, const std::string& item) {
  // Anything that is no array, such as the null of an absent key, counts as empty and gives an
  // array of the one new item. Items that are references stay references.
  std::string text = "[";
  if (array.isArray())
    for (int i = 0; i < array.getArrayNItems(); ++i) text += " " + array.getArrayItem(i).unparse();
  return text + " " + item + " ]";
}

// For numbers this update hands out, which have generation 0; the overload below keeps the
// generation of an object the document already has.
std::string Ref(int number) { return std::to_string(number) + " 0 R"; }
std::string Ref(QPDFObjectHandle object) {
  return std::to_string(object.getObjectID()) + " " + std::to_string(object.getGeneration()) + " R";
}

// The last startxref value of the bytes; -1 when there is none.
long long LastStartxref(const std::string& bytes) {
  // Searched from the end, since each appended revision writes its own startxref and the last one
  // is in force.
  const std::size_t at = bytes.rfind("startxref");
  if (at == std::string::npos) return -1;
  // Starts behind the nine letters of the keyword; strtoll skips the line break before the number.
  return std::strtoll(bytes.c_str() + at + 9, nullptr, 10);
}

// Where a handler's reading stands. It points to the update in BuildUpdate and is valid only while
// the sign callback runs.
struct ReaderState {
  const std::string* bytes;
  // Offset and length of the first range, then offset and length of the second, as in /ByteRange.
  std::size_t ranges[4];
  std::size_t position;  // within the signed bytes, both ranges counted
};

// The read function of PdfKitReader: it presents both ranges as one run of bytes and leaves out
// the gap between them. One call may cross the gap, and 0 tells that everything was read.
DWORD ReadRanges(PdfKitReader* self, void* buffer, DWORD size) {
  auto* state = static_cast<ReaderState*>(self->context);
  const std::size_t total = state->ranges[1] + state->ranges[3];
  DWORD copied = 0;
  while (copied < size && state->position < total) {
    // With ranges 0, 100, 150, 50 a position of 99 is file offset 99, while position 100 is file
    // offset 150.
    const bool first = state->position < state->ranges[1];
    const std::size_t from = first ? state->ranges[0] + state->position
                                   : state->ranges[2] + (state->position - state->ranges[1]);
    const std::size_t left = first ? state->ranges[1] - state->position : total - state->position;
    const std::size_t n = std::min<std::size_t>(left, size - copied);
    std::memcpy(static_cast<char*>(buffer) + copied, state->bytes->data() + from, n);
    copied += static_cast<DWORD>(n);
    state->position += n;
  }
  return copied;
}

// White space and delimiters of PDF, the characters that end a name.
bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a literal string whose "(" stands at at; at ends behind its ")".
std::string LiteralBytes(const std::string& text, std::size_t& at) {
  // Undoes the escapes, because the encryption works on the string's value and not on its
  // spelling.
  std::string bytes;
  int depth = 0;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\\' && at + 1 < text.size()) {
      const char e = text[++at];
      if (e >= '0' && e <= '7') {
        int value = e - '0';
        // An octal escape has up to three digits, the first already taken: \0534 is the byte 053
        // followed by the digit 4.
        for (int n = 0; n < 2 && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '7'; ++n)
          value = value * 8 + (text[++at] - '0');
        bytes.push_back(static_cast<char>(value));
      } else if (e == '\r' || e == '\n') {
        // A backslash at the end of a line continues the string and adds no byte; CR and LF
        // together count as one line end.
        if (e == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      } else {
        const char* from = "nrtbf";
        const char* to = "\n\r\t\b\f";
        // The two texts run in parallel. A character not among them stands for itself, which
        // covers \( and \) and the doubled backslash.
        const char* found = std::strchr(from, e);
        bytes.push_back(found ? to[found - from] : e);
      }
      continue;
    }
    if (c == '(') ++depth;
    // Balanced parentheses inside a string need no escape, so only a ")" at depth 0 closes it; the
    // others lower the depth and are kept as text.
    if (c == ')' && depth-- == 0) {
      ++at;
      return bytes;
    }
    bytes.push_back(c);
  }
  // Reached when the text ends before the string does; at then stands at the end of the text.
  return bytes;
}

// The bytes of a hexadecimal string whose "<" stands at at; at ends behind its ">".
std::string HexBytes(const std::string& text, std::size_t& at) {
  std::string bytes;
  int high = -1;
  for (++at; at < text.size() && text[at] != '>'; ++at) {
    const int value = HexValue(text[at]);
    // White space between the digits is skipped, and so is anything else that is no digit.
    if (value < 0) continue;
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + value));
      high = -1;
    }
  }
  // An odd last digit counts as followed by 0: <4a5> is the bytes 4a 50.
  if (high >= 0) bytes.push_back(static_cast<char>(high * 16));
  if (at < text.size()) ++at;
  return bytes;
}

// Cipher text can hold any byte, and hex digits need no escapes.
std::string HexText(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "<";
  for (const char b : bytes) {
    out.push_back(kDigits[static_cast<unsigned char>(b) >> 4]);
    out.push_back(kDigits[static_cast<unsigned char>(b) & 15]);
  }
  return out + ">";
}

// An object of the update of an RC4 document as the file must hold it: every string encrypted
// with the object's key (written in hex), the data of a stream too; the signature value of a
// signature dictionary stays as it is, since it is filled in after the ranges are signed.
std::string EncryptedBody(const std::string& body, const std::string& key, bool signatureDictionary) {
  std::string dictionary = body;
  std::string data;
  bool stream = false;
  // Looks for exactly the form BuildUpdate gives its streams; the ten characters are those of the
  // searched text. The end is searched from behind, because picture data may contain the same
  // word.
  if (const std::size_t at = body.find(">>\nstream\n"); at != std::string::npos) {
    const std::size_t start = at + 10;
    const std::size_t end = body.rfind("\nendstream");
    if (end != std::string::npos && end >= start) {
      dictionary = body.substr(0, at + 2);
      data = body.substr(start, end - start);
      stream = true;
    }
  }
  std::string out;
  // The name read last, as long as only white space followed it; this tells which key a string
  // belongs to.
  std::string lastName;
  for (std::size_t at = 0; at < dictionary.size();) {
    const char c = dictionary[at];
    // Tested before the single "<", or the start of a dictionary would be read as a hexadecimal
    // string.
    if (c == '<' && at + 1 < dictionary.size() && dictionary[at + 1] == '<') {
      out += "<<";
      at += 2;
    } else if (c == '(' || c == '<') {
      const std::size_t start = at;
      std::string bytes = c == '(' ? LiteralBytes(dictionary, at) : HexBytes(dictionary, at);
      if (signatureDictionary && lastName == "/Contents") {
        // Copied character for character, so that BuildUpdate still finds the placeholder and its
        // length.
        out += dictionary.substr(start, at - start);
      } else {
        platform::pdfkit::Rc4Turn(key, bytes.data(), bytes.size());
        out += HexText(bytes);
      }
      lastName.clear();
    } else if (c == '/') {
      const std::size_t start = at++;
      while (at < dictionary.size() && !IsDelimiter(dictionary[at])) ++at;
      lastName = dictionary.substr(start, at - start);
      out += lastName;
    } else {
      // Any other character ends the link between key and value, so a string inside an array
      // behind /Contents is encrypted like the rest.
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') lastName.clear();
      out.push_back(c);
      ++at;
    }
  }
  if (!stream) return out;
  // RC4 does not change the number of bytes, so the /Length already in the dictionary stays right.
  platform::pdfkit::Rc4Turn(key, data.data(), data.size());
  return out + "\nstream\n" + data + "\nendstream";
}

// True when the section the last startxref names is a cross-reference stream ("N G obj"), not
// a classic table ("xref").
bool EndsInCrossReferenceStream(const std::string& bytes, long long startxref) {
  // An offset outside the bytes answers false, and the update then gets a classic table.
  if (startxref < 0 || static_cast<std::size_t>(startxref) >= bytes.size()) return false;
  std::size_t at = static_cast<std::size_t>(startxref);
  while (at < bytes.size() && std::strchr(" \t\r\n\f", bytes[at]) && bytes[at] != '\0') ++at;
  // An object header begins with its number, a classic table with the letter x.
  return at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9';
}

// The update of a pending operation behind the document's bytes; false when the document has
// no place for it. signing: a signature value was written and its ranges are set.
bool BuildUpdate(KitObject& kit, const SignatureObject& sig, DWORD signatureToken, std::string& out) {
  QPDF& q = *kit.document;
  QPDFObjectHandle trailer = q.getTrailer();
  QPDFObjectHandle root = trailer.getKey("/Root");
  // The root has to have an object number: the new trailer refers to it, and it may be written
  // again under that number.
  if (!root.isIndirect() || !root.isDictionary()) return false;
  const long long prev = LastStartxref(kit.bytes);
  if (prev < 0) return false;
  int next = trailer.getKey("/Size").isInteger() ? static_cast<int>(trailer.getKey("/Size").getIntValue()) : 0;
  // The first free object number. /Size should be one above the highest in use; the count guards
  // against a missing or lower value, since a number used twice would replace an existing object.
  next = std::max(next, static_cast<int>(q.getObjectCount()) + 1);
  std::map<int, std::string> objects;  // number -> body (generation 0 for new ones)
  // Holds only the rewritten objects of the document; a lookup for a new number yields 0, the
  // generation it needs.
  std::map<int, int> generations;

  const bool timeStamp = kit.pending == PendingSignature::kTimeStamp;
  const bool signing = kit.pending != PendingSignature::kField;
  // Stays 0 for an empty field. No object has that number, so the comparison with it during
  // encryption then matches none.
  int sigNumber = 0;
  if (signing) {
    sigNumber = next++;
    // These names hold unless the handler's slot 3 puts others in; its answer is not looked at.
    PdfKitNames names{"Adobe.PPKLite", timeStamp ? "ETSI.RFC3161" : "adbe.pkcs7.detached"};
    if (const PdfSignatureHandlerRecord* handler = Handler(); handler && handler->callbacks[3])
      reinterpret_cast<PdfKitNamesCallback>(handler->callbacks[3])(&names);
    // Both placeholders have their final size, since everything behind them is located by offset.
    // /ByteRange leaves 3 * 11 - 1 = 32 blanks for three numbers and /Contents 32768 zeros. The
    // spelling matters too: the end of this function searches for "/ByteRange [0 " and "/Contents
    // <".
    std::string body = std::string("<< /Type /") + (timeStamp ? "DocTimeStamp" : "Sig") + " /Filter /" +
                       names.filter + " /SubFilter /" + names.subFilter + " /ByteRange [0 " +
                       std::string(3 * (kRangeWidth + 1) - 1, ' ') + "] /Contents <" +
                       std::string(2 * kContentsBytes, '0') + ">";
    if (!timeStamp) {
      body += " /M " + Literal(sig.date.empty() ? PdfDate() : sig.date);
      if (!sig.name.empty()) body += " /Name " + Literal(sig.name);
      if (!sig.reason.empty()) body += " /Reason " + Literal(sig.reason);
      if (!sig.location.empty()) body += " /Location " + Literal(sig.location);
    }
    objects[sigNumber] = body + " >>";
  }

  QPDFObjectHandle acroForm = root.getKey("/AcroForm");
  QPDFObjectHandle fields = acroForm.isDictionary() ? acroForm.getKey("/Fields") : QPDFObjectHandle::newNull();
  if (kit.pending == PendingSignature::kFillField) {
    // The empty field of that name gets the value.
    QPDFObjectHandle field;
    // Looks only at the direct entries of /Fields. The field must be indirect to be replaced under
    // its own number, and one with a value is passed over so that no signature is overwritten.
    // Among several matches the last is taken.
    for (int i = 0; fields.isArray() && i < fields.getArrayNItems(); ++i) {
      QPDFObjectHandle item = fields.getArrayItem(i);
      if (item.isIndirect() && item.isDictionary() && item.getKey("/T").isString() &&
          item.getKey("/T").getUTF8Value() == sig.fieldName && !item.hasKey("/V"))
        field = item;
    }
    if (!field.isInitialized()) return false;
    // The same number and generation as before make the update replace the field instead of adding
    // a second one.
    objects[field.getObjectID()] = WithKey(field, "/V", Ref(sigNumber));
    generations[field.getObjectID()] = field.getGeneration();
  } else {
    std::vector<QPDFObjectHandle> pages = q.getAllPages();
    if (pages.empty()) return false;
    // Page 0 becomes the first page, and page 99 of three the third.
    QPDFObjectHandle page = pages[static_cast<std::size_t>(std::clamp(sig.page, 1, static_cast<int>(pages.size())) - 1)];
    const int widget = next++;
    // Needs a positive width and height; a time stamp is invisible whatever its rectangle says.
    const bool visible = !timeStamp && sig.rect[2] > sig.rect[0] && sig.rect[3] > sig.rect[1];
    // A given name is used as it stands; only an empty one is replaced. The generated name is not
    // written back to the signature object.
    std::string name = sig.fieldName;
    if (name.empty()) {
      // A new field gets the first name no field of the form has: a repeated fully qualified
      // name would make the fields one, and the earlier signature would lose its own.
      const std::string base = timeStamp ? "Zeitstempel" : "Unterschrift";
      std::set<std::string> used;
      for (int i = 0; fields.isArray() && i < fields.getArrayNItems(); ++i) {
        QPDFObjectHandle item = fields.getArrayItem(i);
        if (item.isDictionary() && item.getKey("/T").isString()) used.insert(item.getKey("/T").getUTF8Value());
      }
      name = base;
      // Tries "Unterschrift", then "Unterschrift 1", "Unterschrift 2" and so on; it ends because
      // the set of used names is finite.
      for (int n = 1; used.count(name); ++n) name = base + " " + std::to_string(n);
    }
    // Field and widget annotation are one dictionary, which both the page and the form refer to.
    std::string body = "<< /Type /Annot /Subtype /Widget /FT /Sig /T " + Literal(name) + " /F " +
                       std::to_string(visible ? kFlagPrint : kFlagPrintLocked) + " /Rect [" +
                       (visible ? Number(sig.rect[0]) + " " + Number(sig.rect[1]) + " " + Number(sig.rect[2]) + " " +
                                      Number(sig.rect[3])
                                : std::string("0 0 0 0")) +
                       "] /P " + Ref(page);
    // An empty field goes without /V; that absence is what a later fill operation looks for.
    if (signing) body += " /V " + Ref(sigNumber);
    JpegPicture picture;
    // The file is read only for a visible signature. One that cannot be read or is no suitable
    // JPEG is left out, and the signing goes on without it.
    const bool withPicture = visible && !sig.image.empty() && ReadJpeg(sig.image, picture);
    if (visible && (!sig.text1.empty() || !sig.text2.empty() || withPicture)) {
      const int appearance = next++, font = next++;
      objects[font] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
      std::string stream = AppearanceText(sig), pictureResource;
      if (withPicture) {
        const int image = next++;
        objects[image] = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(picture.width) + " /Height " +
                         std::to_string(picture.height) + " /ColorSpace " + picture.colourSpace +
                         " /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(picture.bytes.size()) +
                         " >>\nstream\n" + picture.bytes + "\nendstream";
        // The picture comes first so that the text is drawn over it.
        stream = AppearancePicture(sig, picture) + stream;
        pictureResource = " /XObject << /Img " + Ref(image) + " >>";
      }
      // The form's box begins at 0 0, so text and picture use coordinates relative to the
      // rectangle's lower left corner.
      objects[appearance] = "<< /Type /XObject /Subtype /Form /BBox [0 0 " + Number(sig.rect[2] - sig.rect[0]) + " " +
                            Number(sig.rect[3] - sig.rect[1]) + "] /Resources << /Font << /Helv " + Ref(font) +
                            " >>" + pictureResource + " >> /Length " + std::to_string(stream.size()) +
                            " >>\nstream\n" + stream + "\nendstream";
      body += " /AP << /N " + Ref(appearance) + " >>";
    }
    objects[widget] = body + " >>";
    // The page lists the widget.
    QPDFObjectHandle annots = page.getKey("/Annots");
    // An array with its own number is replaced alone and the page stays as it is. A direct or
    // absent one is part of the page, so the page is written again.
    if (annots.isIndirect() && annots.isArray()) {
      objects[annots.getObjectID()] = ArrayWith(annots, Ref(widget));
      generations[annots.getObjectID()] = annots.getGeneration();
    } else {
      objects[page.getObjectID()] = WithKey(page, "/Annots", ArrayWith(annots, Ref(widget)));
      generations[page.getObjectID()] = page.getGeneration();
    }
    // The form lists the field.
    const std::string sigFlags = signing ? "3" : (acroForm.isDictionary() && acroForm.hasKey("/SigFlags")
                                                      ? acroForm.getKey("/SigFlags").unparse()
                                                      : std::string("1"));
    // The same choice for the form: an indirect /Fields array is replaced alone, and only the
    // flags remain to be set in the form's dictionary.
    if (fields.isIndirect() && fields.isArray()) {
      objects[fields.getObjectID()] = ArrayWith(fields, Ref(widget));
      generations[fields.getObjectID()] = fields.getGeneration();
      if (acroForm.isIndirect()) {
        // The value 3 sets both bits, signatures exist and append only; an empty field keeps the
        // flags it finds, or sets 1.
        objects[acroForm.getObjectID()] = WithKey(acroForm, "/SigFlags", sigFlags);
        generations[acroForm.getObjectID()] = acroForm.getGeneration();
      } else {
        // A form without its own number stands inside the root, so the root is written again with
        // the changed form in it.
        objects[root.getObjectID()] =
            WithKey(root, "/AcroForm", WithKey(acroForm.isDictionary() ? acroForm : QPDFObjectHandle::newDictionary(),
                                               "/SigFlags", sigFlags));
        generations[root.getObjectID()] = root.getGeneration();
      }
    } else {
      QPDFObjectHandle form = acroForm.isDictionary() ? acroForm : QPDFObjectHandle::newDictionary();
      // Fields and flags go in together, because each replacement starts from the document's
      // dictionary and a second one would not contain the first.
      const std::string formText = WithKeys(form, {{"/Fields", ArrayWith(fields, Ref(widget))}, {"/SigFlags", sigFlags}});
      if (acroForm.isIndirect()) {
        objects[acroForm.getObjectID()] = formText;
        generations[acroForm.getObjectID()] = acroForm.getGeneration();
      } else {
        objects[root.getObjectID()] = WithKey(root, "/AcroForm", formText);
        generations[root.getObjectID()] = root.getGeneration();
      }
    }
  }

  // An encrypted document gets an encrypted update, or none: a string or stream in plain text
  // would read as damage.
  const QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
  if (q.isEncrypted()) {
    // The new trailer can name the encryption dictionary only by reference.
    if (!encrypt.isIndirect()) return false;
    // Has to happen before the offsets are taken, as strings written in hex change the length of
    // the bodies.
    for (auto& [number, body] : objects) {
      std::string key;
      // The key depends on the number and generation, so each object needs its own.
      if (!platform::pdfkit::Rc4ObjectKey(kit, number, generations[number], key)) return false;
      body = EncryptedBody(body, key, number == sigNumber);
    }
  }

  // The appended revision: objects, table, trailer.
  out = kit.bytes;
  // The document's bytes stay in front unchanged, which keeps the ranges of earlier signatures
  // valid. The line break makes the first new header start on its own line.
  if (out.empty() || out.back() != '\n') out += "\n";
  std::map<int, std::size_t> offsets;
  for (const auto& [number, body] : objects) {
    // Taken just before the header is written, since an entry has to point at the object's number.
    offsets[number] = out.size();
    out += std::to_string(number) + " " + std::to_string(generations[number]) + " obj\n" + body + "\nendobj\n";
  }
  // The trailer's keys; behind a cross-reference stream the update's section is a stream too.
  std::string keys = " /Root " + Ref(root);
  if (trailer.getKey("/Info").isIndirect()) keys += " /Info " + Ref(trailer.getKey("/Info"));
  // Carried over as it is: the file key of an encrypted document is derived from it, so another
  // value would make the password fail.
  if (trailer.hasKey("/ID")) keys += " /ID " + trailer.getKey("/ID").unparse();
  if (encrypt.isIndirect()) keys += " /Encrypt " + Ref(encrypt);
  // Links to the former section, through which readers find all objects this update does not
  // replace.
  keys += " /Prev " + std::to_string(prev);
  const std::size_t xref = out.size();
  if (EndsInCrossReferenceStream(kit.bytes, prev)) {
    // Taken last, so that next is one above every number in use when it is written as /Size.
    const int xrefNumber = next++;
    // The stream lists itself, and its own offset is also the startxref value.
    offsets[xrefNumber] = xref;
    std::string index, rows;
    // Groups consecutive numbers into pairs of first number and count: objects 4, 5 and 9 give the
    // index 4 2 9 1.
    for (auto it = offsets.begin(); it != offsets.end();) {
      auto end = it;
      int count = 0;
      while (end != offsets.end() && end->first == it->first + count) ++end, ++count;
      index += (index.empty() ? "" : " ") + std::to_string(it->first) + " " + std::to_string(count);
      for (; it != end; ++it) {
        // Type 1, the offset in four bytes, the generation in two (big-endian).
        const std::size_t offset = it->second;
        const int generation = generations[it->first];
        // Seven bytes, matching /W [1 4 2]: offset 66000 with generation 0 is 01 00 01 01 D0 00
        // 00.
        const unsigned char row[7] = {1,
                                      static_cast<unsigned char>(offset >> 24),
                                      static_cast<unsigned char>(offset >> 16),
                                      static_cast<unsigned char>(offset >> 8),
                                      static_cast<unsigned char>(offset),
                                      static_cast<unsigned char>(generation >> 8),
                                      static_cast<unsigned char>(generation)};
        rows.append(reinterpret_cast<const char*>(row), sizeof row);
      }
    }
    // Cross-reference streams are never encrypted.
    out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(next) + " /W [1 4 2] /Index [" +
           index + "]" + keys + " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  } else {
    out += "xref\n";
    // The same grouping, each run under its own line of first number and count.
    for (auto it = offsets.begin(); it != offsets.end();) {
      auto end = it;
      int count = 0;
      while (end != offsets.end() && end->first == it->first + count) ++end, ++count;
      out += std::to_string(it->first) + " " + std::to_string(count) + "\n";
      for (; it != end; ++it) {
        char entry[32];
        // An entry has to be exactly 20 bytes long, as readers compute its place: ten digits, a
        // blank, five digits, and " n" with a blank and a line feed.
        std::snprintf(entry, sizeof entry, "%010zu %05d n \n", it->second, generations[it->first]);
        out += entry;
      }
    }
    out += "trailer\n<< /Size " + std::to_string(next) + keys + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  }

  if (!signing) return true;
  // The ranges around the value, written into the placeholder, handed to the handler.
  const std::string sigStart = std::to_string(sigNumber) + " 0 obj\n";
  // Searched from the end, because the update stands behind the document's own bytes.
  const std::size_t object = out.rfind(sigStart);
  // Ten characters on is the "<" itself, which belongs to the gap and not to the signed bytes.
  const std::size_t contents = out.find("/Contents <", object) + 10;
  // The gap holds the 32768 digits and both angle brackets. With "<" at 5000 in 40000 bytes the
  // first range is 5000 long, the second begins at 37770 and is 2230 long.
  const std::size_t a1 = contents, a2 = contents + 2 * kContentsBytes + 2, a3 = out.size() - a2;
  const std::size_t range = out.find("/ByteRange [0 ", object) + 14;
  char numbers[64];
  // Three numbers padded to ten characters with a blank between them fill the 32 blanks exactly,
  // so the replacement moves no byte and the offsets above stay right.
  std::snprintf(numbers, sizeof numbers, "%-*zu %-*zu %-*zu", static_cast<int>(kRangeWidth), a1,
                static_cast<int>(kRangeWidth), a2, static_cast<int>(kRangeWidth), a3);
  out.replace(range, std::strlen(numbers), numbers);
  // Called only after the ranges are in place, since they are part of the signed bytes. Any answer
  // but 0 drops the whole update. The value is not filled in here: /Contents keeps its zeros in
  // the result.
  if (const PdfSignatureHandlerRecord* handler = Handler(); handler && handler->callbacks[4]) {
    ReaderState state{&out, {0, a1, a2, a3}, 0};
    PdfKitReader reader{&ReadRanges, &state};
    if (reinterpret_cast<PdfKitSignCallback>(handler->callbacks[4])(signatureToken, &reader) != 0) return false;
  }
  return true;
}

// The common part of the four requesting entries: it checks what can be known before the save and
// notes the operation. Nothing is written yet, and a second request before the save replaces the
// first.
BOOL SetPending(DWORD object, DWORD signature, PendingSignature operation) {
  const auto kit = FindKit(object);
  // An unknown token on either side is refused without setting an error code.
  if (!kit || !FindSignature(signature)) return FALSE;
  if (!kit->document) {
    kit->errorCode = kErrorNoDocument;
    return FALSE;
  }
  if (kit->damaged) {
    kit->errorCode = kPdfKitDamaged;
    return FALSE;
  }
  // Checked here, before a save asks qpdf for the list of pages.
  if (platform::pdfkit::PageTreeLoops(*kit)) {
    kit->errorCode = kPdfKitPageTreeLoop;
    return FALSE;
  }
  // An encrypted document gets an update under its own keys or none (RC4 only).
  try {
    std::string key;
    // Object 1 is only a trial to learn whether an RC4 key can be made; the key is dropped, and
    // BuildUpdate derives the real ones.
    if (kit->document->isEncrypted() && !platform::pdfkit::Rc4ObjectKey(*kit, 1, 0, key)) {
      kit->errorCode = kPdfKitCannotEncrypt;
      return FALSE;
    }
  } catch (...) {
    kit->errorCode = kErrorSign;
    return platform::Caught("PdfSecureAddSignature", FALSE);
  }
  // Only the token is kept. PdfSecureSaveInMemoryA looks the object up again and fails if it was
  // destroyed meanwhile.
  kit->pending = operation;
  kit->signature = signature;
  return TRUE;
}

// The common body of the setters: FALSE for an unknown token, and no exception, such as one from a
// failed allocation, leaves the entry.
template <class F>
BOOL WithSignature(DWORD signature, F&& set) {
  const auto object = FindSignature(signature);
  if (!object) return FALSE;
  try {
    set(*object);
    return TRUE;
  } catch (...) {
    return platform::Caught("PdfSignatureSet", FALSE);
  }
}

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

extern "C" {

BOOL PdfRegisterSignatureHandler(const PdfSignatureHandlerRecord* record) {
  // Passing null removes the handler; signing then works with the default names and without
  // handing out the bytes.
  Handler() = record;
  return TRUE;
}

BOOL PdfSecureInitialize() { return TRUE; }
BOOL PdfSecureUnInitialize() {
  Handler() = nullptr;
  return TRUE;
}

LONG PdfSecureGetErrorCode(DWORD object) {
  const auto kit = FindKit(object);
  // The last failure stays readable, as the signing entries do not set the code back to 0 when
  // they succeed.
  return kit ? kit->errorCode : kErrorNoDocument;
}

BOOL PdfSecureOpenMemA(DWORD object, const void* data, DWORD length, const char* password) {
  const auto kit = FindKit(object);
  if (!kit || !data) return FALSE;
  try {
    // The bytes are copied, so the caller may release the buffer after the call.
    return platform::pdfkit::OpenBytes(*kit, std::string(static_cast<const char*>(data), length), password) ? TRUE
                                                                                                            : FALSE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

BOOL PdfSecureSaveInMemoryA(DWORD object, const char*, const char*, LONG, LONG, const char*, const char*) {
  const auto kit = FindKit(object);
  if (!kit) return FALSE;
  if (!kit->document) {
    kit->errorCode = kErrorNoDocument;
    return FALSE;
  }
  try {
    if (kit->pending == PendingSignature::kNone) {
      // With nothing pending the result is the document as it was opened, byte for byte.
      kit->saved = kit->bytes;
      return TRUE;
    }
    const auto sig = FindSignature(kit->signature);
    std::string out;
    if (!sig || !BuildUpdate(*kit, *sig, kit->signature, out)) {
      // Chosen before the next line clears the pending operation it depends on.
      kit->errorCode = kit->pending == PendingSignature::kField ? kErrorField : kErrorSign;
      kit->pending = PendingSignature::kNone;
      return FALSE;
    }
    // Cleared on success as well, so the next save does not sign again. The kit's own bytes stay
    // those that were opened: a further operation builds on them and not on this result.
    kit->pending = PendingSignature::kNone;
    kit->saved = std::move(out);
    return TRUE;
  } catch (const std::exception&) {
    kit->errorCode = kErrorSave;
    return FALSE;
  } catch (...) {
    kit->errorCode = kErrorSave;
    return platform::Caught(__func__, FALSE);
  }
}

BOOL PdfSecureSaveAsA(DWORD object, const char* path, const char* user, const char* owner, LONG permissions,
                      LONG keyLength, const char* streamFilter, const char* stringFilter) {
  // Saves in memory first, so PdfSecureGetPdf gives the same bytes afterwards, and a refused save
  // does not touch the file at path.
  if (!path || !PdfSecureSaveInMemoryA(object, user, owner, permissions, keyLength, streamFilter, stringFilter))
    return FALSE;
  const auto kit = FindKit(object);
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return FALSE;
  const bool written = std::fwrite(kit->saved.data(), 1, kit->saved.size(), file) == kit->saved.size();
  // The close comes first in the condition, so the file is closed even after a short write, and an
  // error while the last bytes are flushed counts as failure.
  return std::fclose(file) == 0 && written ? TRUE : FALSE;
}

const PdfKitBytes* PdfSecureGetPdf(DWORD object) {
  const auto kit = FindKit(object);
  if (!kit || kit->saved.empty()) return nullptr;
  // Points into the kit object without copying: valid until the next save or open changes the
  // saved bytes or the object is destroyed.
  LastBytes() = {kit->saved.data(), static_cast<DWORD>(kit->saved.size())};
  return &LastBytes();
}

BOOL PdfSecureAddSignature(DWORD object, DWORD signature) {
  return SetPending(object, signature, PendingSignature::kSignature);
}
BOOL PdfSecureAddSignatureField(DWORD object, DWORD signature) {
  return SetPending(object, signature, PendingSignature::kField);
}
BOOL PdfSecureSignSignatureField(DWORD object, DWORD signature) {
  // Whether the form has an empty field of that name shows only at the save, which fails with
  // kErrorSign if not.
  return SetPending(object, signature, PendingSignature::kFillField);
}
BOOL PdfSecureAddTimeStampSignature(DWORD object, DWORD signature) {
  return SetPending(object, signature, PendingSignature::kTimeStamp);
}

int PdfSecureGetSignatureCount(DWORD object) {
  const auto kit = FindKit(object);
  if (!kit || !kit->document) return 0;
  try {
    QPDFObjectHandle form = kit->document->getRoot().getKey("/AcroForm");
    QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : QPDFObjectHandle::newNull();
    int count = 0;
    // Counts direct entries of /Fields that carry the type themselves; fields below another field
    // are not visited.
    for (int i = 0; fields.isArray() && i < fields.getArrayNItems(); ++i)
      if (fields.getArrayItem(i).isDictionary() && fields.getArrayItem(i).getKey("/FT").isNameAndEquals("/Sig"))
        ++count;
    return count;
  } catch (...) {
    return platform::Caught(__func__, 0);
  }
}

DWORD PdfSecureGetSignature(DWORD object, int index) {
  const auto kit = FindKit(object);
  if (!kit || !kit->document || index < 0) return 0;
  try {
    QPDFObjectHandle form = kit->document->getRoot().getKey("/AcroForm");
    QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : QPDFObjectHandle::newNull();
    for (int i = 0, n = 0; fields.isArray() && i < fields.getArrayNItems(); ++i) {
      QPDFObjectHandle field = fields.getArrayItem(i);
      // Uses the same test as the count, so indexes run from 0 to the count less one. n moves on
      // only at signature fields: with a text field and two signatures, index 1 is the third
      // entry.
      if (!field.isDictionary() || !field.getKey("/FT").isNameAndEquals("/Sig") || n++ != index) continue;
      auto sig = std::make_shared<SignatureObject>();
      if (field.getKey("/T").isString()) sig->fieldName = field.getKey("/T").getUTF8Value();
      // Tells only that a value is there; nothing about it is verified.
      sig->hasSignature = field.hasKey("/V");
      return platform::HandleInsert(sig);
    }
    return 0;
  } catch (...) {
    return platform::Caught(__func__, DWORD{0});
  }
}

DWORD PdfSignatureCreateObject() {
  try {
    return platform::HandleInsert(std::make_shared<SignatureObject>());
  } catch (...) {
    return platform::Caught(__func__, DWORD{0});
  }
}

void PdfSignatureDestroyObject(DWORD signature) {
  // Erases only a token that finds a signature object. A save still pending with it will then
  // fail.
  if (FindSignature(signature)) platform::HandleErase(signature);
}

BOOL PdfSignatureSetPageNo(DWORD s, int page) {
  // Taken without a check, since the number of pages is known only at the save.
  return WithSignature(s, [&](SignatureObject& o) { o.page = page; });
}
BOOL PdfSignatureSetRect(DWORD s, const float* rect) {
  // Reads four floats, left, bottom, right, top, and copies them; null is refused.
  return rect && WithSignature(s, [&](SignatureObject& o) { std::copy(rect, rect + 4, o.rect); });
}
BOOL PdfSignatureSetStrokeColor(DWORD s, LONG color) {
  return WithSignature(s, [&](SignatureObject& o) { o.stroke = color; });
}
BOOL PdfSignatureSetFillColor(DWORD s, LONG color) {
  return WithSignature(s, [&](SignatureObject& o) { o.fill = color; });
}
BOOL PdfSignatureSetNameA(DWORD s, const char* t) {
  return WithSignature(s, [&](SignatureObject& o) { o.name = Text(t); });
}
BOOL PdfSignatureSetNameW(DWORD s, const char16_t* t) {
  return WithSignature(s, [&](SignatureObject& o) { o.name = t ? platform::Utf16ToUtf8(t) : std::string(); });
}
BOOL PdfSignatureSetReasonA(DWORD s, const char* t) {
  return WithSignature(s, [&](SignatureObject& o) { o.reason = Text(t); });
}
BOOL PdfSignatureSetDateA(DWORD s, const char* t) {
  return WithSignature(s, [&](SignatureObject& o) { o.date = Text(t); });
}
BOOL PdfSignatureSetLocationA(DWORD s, const char* t) {
  return WithSignature(s, [&](SignatureObject& o) { o.location = Text(t); });
}
BOOL PdfSignatureSetFieldNameA(DWORD s, const char* t) {
  return WithSignature(s, [&](SignatureObject& o) { o.fieldName = Text(t); });
}
BOOL PdfSignatureSetFontName1A(DWORD s, const char* t) {
  return WithSignature(s, [&](SignatureObject& o) { o.fontName = Text(t); });
}
BOOL PdfSignatureSetFontSize1(DWORD s, float size) {
  return WithSignature(s, [&](SignatureObject& o) { o.fontSize = size; });
}
BOOL PdfSignatureSetText1A(DWORD s, const char* t) {
  return WithSignature(s, [&](SignatureObject& o) { o.text1 = Text(t); });
}
BOOL PdfSignatureSetText2A(DWORD s, const char* t) {
  return WithSignature(s, [&](SignatureObject& o) { o.text2 = Text(t); });
}
BOOL PdfSignatureSetImageFileNameA(DWORD s, const char* t) {
  // Keeps only the path; the file is read during the save and has to exist then.
  return WithSignature(s, [&](SignatureObject& o) { o.image = Text(t); });
}
BOOL PdfSignatureSetTimeStampURLA(DWORD s, const char* t) {
  return WithSignature(s, [&](SignatureObject& o) { o.timeStampUrl = Text(t); });
}
const char* PdfSignatureGetTimeStampURLA(DWORD s) {
  const auto o = FindSignature(s);
  // The pointer belongs to the object and is valid until the address is set again or the object is
  // destroyed.
  return o ? o->timeStampUrl.c_str() : nullptr;
}
BOOL PdfSignatureSetUserData(DWORD s, void* data) {
  // Stored as it is and never released here. A sign callback is given the signature's token and
  // can fetch the pointer back with it.
  return WithSignature(s, [&](SignatureObject& o) { o.userData = data; });
}
void* PdfSignatureGetUserData(DWORD s) {
  const auto o = FindSignature(s);
  return o ? o->userData : nullptr;
}
const char* PdfSignatureGetFieldNameA(DWORD s) {
  const auto o = FindSignature(s);
  // The name from the setter or, for an object from PdfSecureGetSignature, the one read from the
  // document; valid as long as it is neither set again nor its object destroyed.
  return o ? o->fieldName.c_str() : nullptr;
}
BOOL PdfSignatureGetHasSignature(DWORD s) {
  const auto o = FindSignature(s);
  return o && o->hasSignature ? TRUE : FALSE;
}

}  // extern "C"
