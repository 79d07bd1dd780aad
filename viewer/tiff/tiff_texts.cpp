// Tag names, type names and the generic value dump of TIFF directory entries.
#include "viewer/tiff/tiff_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "platform/os/number_text.h"
#include "viewer/tiff/tiff_file.h"

namespace {

// Turns TIFF directory entries into readable text: the name of a tag, the name of a field type,
// and the value itself. Names come from a fixed table, while most sentences come from the caller's
// text loader by numeric id and have their %1, %2 and %3 placeholders filled here. TIFFValueText
// picks a formatter by tag number, and each formatter builds its output from ValueTextBuilder,
// whose Type and Count checks append their own notice and tell the case whether to go on. Tags
// without a formatter fall through to TIFFGenericValueText, which dumps the loaded elements by
// field type. Nothing is kept between calls, and lines inside the texts end in "\r\n".
struct TagName {
  WORD tag;
  const char* name;
};

// The viewer's own names; some differ from TIFF 6.0's.
constexpr TagName kTagNames[] = {
    {254, "NewSubfile"}, {255, "SubfileType"}, {256, "ImageWidth"}, {257, "ImageLength"},
    {258, "BitsPerSample"}, {259, "Compression"}, {262, "PhotometricInterpretation"},
    {263, "Tresholding"}, {264, "CellWidth"}, {265, "CellLength"}, {266, "FillOrder"},
    {269, "DocumentName"}, {270, "ImageDescription"}, {271, "ScannerMake"}, {272, "ScannerModel"},
    {273, "StripOffsets"}, {274, "Orientation"}, {277, "SamplesPerPixel"}, {278, "RowsPerStrip"},
    {279, "StripByteCounts"}, {280, "MinSampleValue"}, {281, "MaxSampleValue"},
    {282, "XResolution"}, {283, "YResolution"}, {284, "PlanarConfiguration"}, {285, "PageName"},
    {286, "XPosition"}, {287, "YPosition"}, {288, "FreeOffsets"}, {289, "FreeByteCounts"},
    {290, "GrayResponseUnit"}, {291, "GrayResponseCurve"}, {292, "T4Options"}, {293, "T6Options"},
    {296, "ResolutionUnit"}, {297, "PageNumber"}, {300, "ColorResponseUnit"},
    {301, "ColorResponseCurves"}, {305, "Software"}, {306, "DateTime"}, {315, "Artist"},
    {316, "HostComputer"}, {317, "Predictor"}, {318, "WhitePoint"}, {319, "PrimaryChromatics"},
    {320, "ColorMap"}, {321, "HalftoneHints"}, {322, "TileWidth"}, {323, "TileLength"},
    {324, "TileOffsets"}, {325, "TileByteCounts"}, {332, "InkSet"}, {333, "InkNames"},
    {334, "NumberOfInks"}, {336, "DotRange"}, {337, "TargetPrinter"}, {338, "ExtraSamples"},
    {339, "SampleFormat"}, {340, "SMinSampleValue"}, {341, "SMaxSampleValue"},
    {342, "TransferRange"}, {512, "JPEGProc"}, {513, "JPEGInterchange-Format"},
    {514, "JPEGInterchange FormatLength"}, {515, "JPEGRestartInterval"},
    {517, "JPEGLossLess Predictors"}, {518, "JPEGPointTransforms"}, {519, "JPEGQTables"},
    {520, "JPEGDCTables"}, {521, "JPEGACTables"}, {529, "YCbCrCoefficients"},
    {530, "YCbCrSubSampling"}, {531, "YCbCrPositioning"}, {532, "ReferenceBlackWhite"},
    {33432, "Copyright"},
};
// Adding or removing a table row breaks the build until this number is changed with it.
static_assert(std::size(kTagNames) == 75);

// Ids of texts in the resource library. The formatters below use further ids as plain numbers, so
// renumbering the resources means going through the whole switch as well.
constexpr UINT kTextUnknownTag = 1021;
constexpr UINT kTextUnknownType = 1022;
constexpr UINT kTextElement = 1107;
// The generic dump leaves out this many elements at the end of a longer entry and puts an ellipsis
// in their place.
constexpr std::size_t kShownTail = 4;
// Bytes per dump row. The row is written as two groups of four, so the constant and the fixed 4 in
// hexPart and charPart have to change together.
constexpr std::size_t kByteRow = 8;

// Linear search, so the order of the table rows does not matter. The result points into the static
// table and stays valid; nullptr means the tag has no name.
const TagName* FindName(WORD tag) {
  const auto found = std::find_if(std::begin(kTagNames), std::end(kTagNames),
                                  [tag](const TagName& n) { return n.tag == tag; });
  return found == std::end(kTagNames) ? nullptr : found;
}

// The longest result, "0x" with eight digits and the terminator, takes 11 of the 16 characters.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// Replaces the first occurrence only and cuts exactly two characters, so a placeholder must have
// the form "%1". A text without the placeholder comes back unchanged, which is also what happens
// to the empty text of a missing loader.
std::string Replace(std::string text, const char* placeholder, const std::string& value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Calling an empty loader would throw, so a missing one yields an empty text and the callers can
// go on without a check.
std::string Load(const TIFFTextLoader& loadText, UINT id) { return loadText ? loadText(id) : std::string(); }

}  // namespace

// Unknown means not in kTagNames. A tag can have a name and still have no formatter in
// TIFFValueText, in which case its value is shown by the generic dump.
bool TIFFIsUnknownTag(WORD tag) { return FindName(tag) == nullptr; }

// A known tag gives its hex number and name, for example 256 becomes "0x100 ImageWidth". An
// unknown one gives text 1021 with the hex number filled in, or an empty string when there is no
// loader.
std::string TIFFTagName(WORD tag, const TIFFTextLoader& loadText) {
  if (const TagName* name = FindName(tag)) return Hex(tag) + " " + name->name;
  return Replace(Load(loadText, kTextUnknownTag), "%1", Hex(tag));
}

// Looks up the format by type code and fills in the element count, so type 3 with count 3 becomes
// "SHORT (3 * 2Byte)". Other codes give text 1022 with the code in hex.
std::string TIFFTypeName(const CTIFFtag& entry, const TIFFTextLoader& loadText) {
  // The index is the TIFF type code, 1 to 12, so the order is fixed. Each format must hold exactly
  // one %d, because snprintf below is given one int.
  static const char* const kFormats[] = {
      nullptr,
      "Byte (%d)",
      "ASCII (%d Char)",
      "SHORT (%d * 2Byte)",
      "LONG (%d * 4Byte)",
      "RATIONAL (%d * 8Byte (je 2*LONG))",
      "SBYTE (signed byte) (%d)",
      "UNDEFINED (%d Byte)",
      "SSHORT (signed short) (%d * 2Byte)",
      "SLONG (signed long) (%d * 4Byte)",
      "RATIONAL 2 (%d * 8Byte (je 2*LONG))",
      "FLOAT (%d * 4Byte (IEEE single))",
      "DOUBLET (%d * 8Byte (IEEE double))",
  };
  const WORD type = entry.GetType();
  // This must come before the lookup: slot 0 is a null pointer, and codes from 13 on lie past the
  // end of the array.
  if (type == 0 || type >= std::size(kFormats))
    return Replace(Load(loadText, kTextUnknownType), "%1", Hex(type));
  char text[64];
  std::snprintf(text, sizeof text, kFormats[type], static_cast<int>(entry.GetCount()));
  return text;
}

// Dumps an entry by its field type alone, without knowing what the tag means. The declared count
// decides where the dump is cut, while the bytes really loaded limit what is read, since a file
// that ends early leaves fewer bytes than the count promises.
std::string TIFFGenericValueText(const CTIFFtag& entry, const TIFFTextLoader& loadText) {
  const std::size_t count = entry.GetCount();
  // More than four elements lose their last four: count 10 shows 6, count 5 shows 1, count 4 shows
  // all 4.
  const std::size_t n = count > kShownTail ? count - kShownTail : count;
  const std::size_t size = CTIFFtag::TypeSize(entry.GetType());
  // Only elements that were loaded are written.
  const std::size_t loaded = entry.GetValues().size() / (size == 0 ? 1 : size);
  // For a LONG entry with count 10 and 18 loaded bytes, n is 6 and loaded is 18 / 4 = 4, so four
  // elements are written.
  const std::size_t shown = std::min(n, loaded);
  // Depends on the declared count alone, so an entry cut short by the end of the file gets no
  // ellipsis of its own.
  const std::string ellipsis = n < count ? " ..." : "";
  std::string out;
  char text[64];
  // Appends one line from text 1107, with the index as %1 and the value as %2. Without a loader
  // only the line break remains.
  auto element = [&](std::size_t i, const std::string& value) {
    out += Replace(Replace(Load(loadText, kTextElement), "%1", std::to_string(i)), "%2", value) + "\r\n";
  };
  switch (entry.GetType()) {
    case CTIFFtag::kByte: {
      // BYTE entries are dumped in full: this limit ignores n, and no ellipsis follows.
      const std::size_t bytes = std::min(count, entry.GetValues().size());
      // Positions past the end become three blanks, the width of one "%02x " field, so the
      // character column of a short last row stays aligned.
      auto hexPart = [&](std::size_t from) {
        for (std::size_t k = from; k < from + 4; ++k) {
          if (k < bytes) {
            std::snprintf(text, sizeof text, "%02x ", entry.GetByte(k));
            out += text;
          } else {
            out += "   ";
          }
        }
      };
      // Control characters, 127 and positions past the end become dots; bytes from 128 up are
      // passed on as they are. Both lambdas share the bytes limit, so hex and character columns
      // agree on where the data ends.
      auto charPart = [&](std::size_t from) {
        for (std::size_t k = from; k < from + 4; ++k) {
          const BYTE c = entry.GetByte(k);
          out += (k >= bytes || c < 32 || c == 127) ? '.' : static_cast<char>(c);
        }
      };
      // With 10 bytes there are two rows; the second starts at r = 8, shows two hex values and two
      // characters, and pads the rest with blanks and dots.
      for (std::size_t r = 0; r < bytes; r += kByteRow) {
        hexPart(r);
        out += "  ";
        hexPart(r + 4);
        out += "  ";
        charPart(r);
        out += " ";
        charPart(r + 4);
        out += "\r\n";
      }
      return out;
    }
    case CTIFFtag::kAscii:
      // One byte per element, so the loaded size limits the loop directly. The condition guards
      // against a count larger than the data, as GetByte would answer 0 there and print false
      // "<00>" marks.
      for (std::size_t i = 0; i < std::min(n, entry.GetValues().size()); ++i) {
        const BYTE c = entry.GetByte(i);
        // Anything outside plain ASCII is made visible as hex, so a carriage return appears as
        // "<0d>" and cannot break the line.
        if (c < 0x20 || c >= 0x80) {
          std::snprintf(text, sizeof text, "<%02x>", c);
          out += text;
        } else {
          out += static_cast<char>(c);
        }
      }
      return out + ellipsis;
    case CTIFFtag::kShort:
    case CTIFFtag::kSShort:
      for (std::size_t i = 0; i < shown; ++i)
        element(i, std::to_string(static_cast<std::int16_t>(entry.GetShort(2 * i))));
      return out + ellipsis;
    case CTIFFtag::kLong:
    case CTIFFtag::kSLong:
      for (std::size_t i = 0; i < shown; ++i)
        element(i, std::to_string(static_cast<std::int32_t>(entry.GetLong(4 * i))));
      return out + ellipsis;
    case CTIFFtag::kRational:
    case CTIFFtag::kSRational:
      // A rational takes 8 bytes, numerator first and denominator 4 bytes later. The denominator
      // is added after the replaced text, so text 1107 should end with its %2 for the fraction to
      // read as one piece.
      for (std::size_t i = 0; i < shown; ++i) {
        out += Replace(Replace(Load(loadText, kTextElement), "%1", std::to_string(i)), "%2",
                       std::to_string(entry.GetNumerator(8 * i))) +
               " / " + std::to_string(entry.GetDenominator(8 * i)) + "\r\n";
      }
      return out + ellipsis;
    case CTIFFtag::kSByte:
    case CTIFFtag::kUndefined:
      for (std::size_t i = 0; i < std::min(n, entry.GetValues().size()); ++i) {
        std::snprintf(text, sizeof text, "%02x  ", entry.GetByte(i));
        out += text;
      }
      // No leading blank here, because each byte already ends in two blanks.
      return out + (n < count ? "..." : "");
    case CTIFFtag::kFloat:
      return "float!";
    case CTIFFtag::kDouble:
      return "double!";
    default:
      return {};
  }
}

namespace {

// The pieces every formatter is built from.
class ValueTextBuilder final {
 public:
  // Keeps references to the output, the entry and the loader, so the builder must not outlive
  // them. Each piece is appended directly to the caller's string.
  ValueTextBuilder(std::string& out, const CTIFFtag& entry, const TIFFTextLoader& loadText)
      : m_out(out), m_entry(entry), m_load(loadText) {}

  // Each enumerator's value is the id of the text shown when that type is missing; Type casts it
  // straight to the id, so these numbers are tied to the resources.
  enum class Demand { kAscii = 1026, kShort = 1027, kLong = 1028, kShortOrLong = 1029, kRational = 1030 };

  // A failed count check notes the demanded count; with thenValue the value text follows.
  bool Count(DWORD demanded, bool thenValue) {
    // thenValue only matters on a mismatch. With true, the notice is followed by the value; with
    // false the caller's early return leaves the notice as the whole remaining output.
    if (m_entry.GetCount() == demanded) return true;
    m_out += Replace(Replace(Text(1025), "%1", std::to_string(demanded)), "%2",
                     std::to_string(m_entry.GetCount())) + "\r\n";
    return thenValue;
  }
  // Unlike Count, a mismatch always answers false. The callers then return, so the value is not
  // read as a type it does not have, and the notice stays in the output.
  bool Type(Demand demand) {
    const WORD type = m_entry.GetType();
    bool ok = false;
    switch (demand) {
      case Demand::kAscii: ok = type == CTIFFtag::kAscii; break;
      case Demand::kShort: ok = type == CTIFFtag::kShort; break;
      case Demand::kLong: ok = type == CTIFFtag::kLong; break;
      case Demand::kShortOrLong: ok = type == CTIFFtag::kShort || type == CTIFFtag::kLong; break;
      case Demand::kRational: ok = type == CTIFFtag::kRational; break;
    }
    if (!ok)
      m_out += Replace(Text(static_cast<UINT>(demand)), "%1", std::to_string(type)) + "\r\n" + std::to_string(type);
    return ok;
  }
  std::string Text(UINT id) const { return Load(m_load, id); }
  std::string Text1(UINT id, const std::string& one) const { return Replace(Text(id), "%1", one); }
  std::string Text2(UINT id, const std::string& one, const std::string& two) const {
    return Replace(Replace(Text(id), "%1", one), "%2", two);
  }
  // Holds the value only if it fits in four bytes; otherwise it is the offset of the values.
  // Multi-element formatters therefore read through GetShort, Ratio or Real instead.
  DWORD Value() const { return m_entry.GetValue(); }
  // i counts rationals, not bytes: Ratio(1) reads the numerator at byte 8 and the denominator at
  // byte 12.
  std::string Ratio(std::size_t i) const {
    return std::to_string(m_entry.GetNumerator(8 * i)) + " / " + std::to_string(m_entry.GetDenominator(8 * i));
  }
  // A zero denominator shows as 0 rather than as a division result. The denominator is a double,
  // so 1 / 4 gives 0.25 and not an integer 0; three decimals are shown.
  std::string Real(std::size_t i) const {
    const double denominator = m_entry.GetDenominator(8 * i);
    return platform::FormatFixed(denominator == 0 ? 0.0 : m_entry.GetNumerator(8 * i) / denominator, 3);
  }
  void Add(const std::string& text) { m_out += text; }
  // "<label>", 1082 with the offset, "\r\n", text id with the count.
  void OffsetAndCount(const char* label, UINT countText) {
    m_out += label + Text1(1082, Hex(Value())) + "\r\n" + Text1(countText, std::to_string(m_entry.GetCount()));
  }
  const CTIFFtag& Entry() const { return m_entry; }

 private:
  std::string& m_out;
  const CTIFFtag& m_entry;
  const TIFFTextLoader& m_load;
};

// Maps a value to a text id; the first matching pair wins, and other is the id for values the
// table does not list.
UINT ByValue(DWORD value, std::initializer_list<std::pair<DWORD, UINT>> table, UINT other) {
  for (const auto& [v, id] : table)
    if (v == value) return id;
  return other;
}

}  // namespace

// Writes the text for one entry into out. The tag is what the caller expects to show and is
// checked against the entry. Cases differ in the order of Type and Count: with Type first and a
// strict Count, the first failure ends the text, while a lenient Count first can leave two notices
// in a row.
void TIFFValueText(std::string& out, const CTIFFtag* entry, WORD tag, const TIFFTextLoader& loadText) {
  using Demand = ValueTextBuilder::Demand;
  // These tags return before out is cleared, so out keeps whatever the caller had in it. Moving
  // the clear above this switch would change that.
  switch (tag) {
    case 288: case 289: case 332: case 333: case 334: case 336: case 337: case 33432:
      return;
    default:
      break;
  }
  out.clear();
  // The null check has to precede the tag comparison, which reads the entry.
  if (!entry) {
    out = Load(loadText, 1023);
    return;
  }
  if (entry->GetTag() != tag) {
    out = Load(loadText, 1024);
    return;
  }
  ValueTextBuilder b(out, *entry, loadText);
  // This is the first four bytes' meaning for a single value; for entries whose values lie
  // elsewhere it is their offset, which several cases print in hex.
  const DWORD v = entry->GetValue();
  const std::string value = std::to_string(v);
  char text[128];
  switch (tag) {
    case 254:
      if (!b.Count(1, true)) return;
      // The bits are independent, so each of the first two always produces a line. A value of 5
      // gives 1031, 1034 and the transparency line.
      b.Add(b.Text((v & 1) ? 1031 : 1032) + "\r\n" + b.Text((v & 2) ? 1033 : 1034) + "\r\n");
      if (v & 4) b.Add("Transparency Mask (Photometric Interpretation must be 4!)\r\n");
      if (v & 0xF8) b.Add(b.Text(1035));
      return;
    case 255:
      if (!b.Count(1, true)) return;
      // TIFF 6.0: 1 full resolution, 2 reduced resolution, 3 one page of a multi-page image.
      b.Add(b.Text(ByValue(v, {{1, 1032}, {2, 1031}, {3, 1033}}, 1036)));
      return;
    case 256: case 257:
      if (!b.Count(1, true)) return;
      b.Add(b.Text1(tag == 256 ? 1037 : 1038, value));
      return;
    case 258:
      // Only counts 1 and 3 have a value text. With count 4 the notice is all that appears, as
      // neither branch below applies. The third placeholder is filled separately because Text2
      // handles two.
      if (entry->GetCount() != 1 && entry->GetCount() != 3)
        b.Add(Replace(b.Text2(1115, "1", std::to_string(entry->GetCount())), "%3", "3") + "\r\n");
      if (!b.Type(Demand::kShort)) return;
      if (entry->GetCount() == 1) {
        std::snprintf(text, sizeof text, "BitsPerSample 0x%x", v);
        b.Add(text);
      } else if (entry->GetCount() == 3) {
        // GetShort takes byte positions, so the three samples are at 0, 2 and 4.
        std::snprintf(text, sizeof text, "BitsPerSample 0x%x, 0x%x, 0x%x", entry->GetShort(0), entry->GetShort(2),
                      entry->GetShort(4));
        b.Add(text);
      }
      return;
    case 259: {
      if (!b.Count(1, true) || !b.Type(Demand::kShort)) return;
      UINT id = ByValue(v, {{1, 1039}, {2, 1040}, {3, 1041}, {4, 1042}, {5, 1043}, {6, 1044}, {32771, 1046}, {32773, 1047}}, 1048);
      // A whole range shares one text, which the pair table cannot express. For 100 ByValue first
      // yields 1048 and this line turns it into 1045; 32773 keeps 1047.
      if (v >= 7 && v <= 32766) id = 1045;
      b.Add("Compression: " + b.Text(id));
      return;
    }
    case 262:
      if (!b.Type(Demand::kShort) || !b.Count(1, false)) return;
      b.Add("PhotometricInterpretation: " +
            (v == 5 ? std::string("???")
                    : b.Text(ByValue(v, {{0, 1050}, {1, 1049}, {2, 1051}, {3, 1052}, {4, 1053}, {6, 1054}, {8, 1055}}, 1056))));
      return;
    case 263:
      if (!b.Type(Demand::kShort) || !b.Count(1, false)) return;
      b.Add("Tresholding: " + b.Text(ByValue(v, {{1, 1057}, {2, 1058}, {3, 1059}}, 1056)));
      return;
    case 264: case 265: case 266: {
      if (!b.Type(Demand::kShort) || !b.Count(1, false)) return;
      // FillOrder accepts 1 and 2, the cell sizes 1 to 3; other values are put into text 1060
      // instead.
      const DWORD highest = tag == 266 ? 2 : 3;
      b.Add(std::string(tag == 264 ? "CellWidth = " : tag == 265 ? "CellLength = " : "FillOrder = ") +
            (v >= 1 && v <= highest ? value : b.Text1(1060, value)));
      return;
    }
    case 269: case 270: case 272: case 285: case 305: case 306: case 315: case 316: {
      if (!b.Type(Demand::kAscii)) return;
      const char* label = tag == 269 ? "DocumentName" : tag == 270 ? "ImageDescription" : tag == 272 ? "ScannerModel"
                          : tag == 285 ? "PageName" : tag == 305 ? "Software" : tag == 306 ? "DateTime"
                          : tag == 315 ? "Artist" : "HostComputer";
      b.Add(std::string(label) + " = '" + entry->GetText() + "'");
      return;
    }
    case 271:
      if (!b.Type(Demand::kAscii)) return;
      b.Add(b.Text1(1102, entry->GetText()));
      return;
    case 273:
      if (!b.Type(Demand::kShortOrLong)) return;
      // With one strip, v is the offset of the strip itself. With several, the text gets v
      // together with the number of strips.
      b.Add(entry->GetCount() == 1 ? b.Text1(1078, Hex(v)) : b.Text2(1079, Hex(v), std::to_string(entry->GetCount())));
      return;
    case 274:
      if (!b.Type(Demand::kShort) || !b.Count(1, false)) return;
      // Texts 1062 to 1069 belong to orientations 1 to 8 in order, so orientation 6 takes 1067.
      // The range check keeps other values from picking an unrelated text.
      b.Add(b.Text(1128) + (v >= 1 && v <= 8 ? b.Text(1062 + v - 1) : b.Text1(1070, value)));
      return;
    case 277:
      if (!b.Type(Demand::kShort) || !b.Count(1, false)) return;
      // The value is already written, so the empty argument just removes a %1 from the text. Text
      // 1073 is the shared fallback of this case, 284 and 296.
      b.Add("SamplesPerPixel = " + value + b.Text1(ByValue(v, {{1, 1071}, {3, 1072}}, 1073), ""));
      return;
    case 278:
      if (!b.Type(Demand::kShortOrLong) || !b.Count(1, false)) return;
      b.Add("RowsPerStrip = " + value);
      return;
    case 279:
      if (!b.Type(Demand::kShortOrLong)) return;
      b.OffsetAndCount("StripByteCounts = ", 1084);
      return;
    case 280: case 281:
      // After a wrong count tag 280 still shows its value, while 281 stops at the notice.
      if (!b.Type(Demand::kShort) || !b.Count(1, tag == 280)) return;
      b.Add(std::string(tag == 280 ? "MinSampleValue = " : "MaxSampleValue = ") + value);
      return;
    case 282: case 283:
      if (!b.Type(Demand::kRational) || !b.Count(1, false)) return;
      b.Add(std::string(tag == 282 ? "XResolution = " : "YResolution = ") + b.Ratio(0));
      return;
    case 284:
      if (!b.Type(Demand::kShort)) return;
      b.Add("PlanarConfiguration = " + value + b.Text1(ByValue(v, {{1, 1074}, {2, 1116}}, 1073), ""));
      return;
    case 286: case 287:
      if (!b.Type(Demand::kRational) || !b.Count(1, false)) return;
      b.Add(std::string(tag == 286 ? "XPosition = " : "YPosition = ") + b.Real(0));
      return;
    case 290: case 300: {
      if (!b.Type(Demand::kShort) || !b.Count(1, false)) return;
      static const char* const kUnits[] = {"10", "100", "1000", "10000", "100000"};
      // The range check also protects the array: v = 3 reads kUnits[2], "1000", and 0 or 6 takes
      // text 1129.
      b.Add(v >= 1 && v <= 5 ? b.Text1(1086, kUnits[v - 1]) : b.Text(1129));
      return;
    }
    case 291: case 301:
      if (!b.Type(Demand::kShort)) return;
      b.Add(std::string(tag == 291 ? "GrayResponseCurve: " : "ColorResponseCurve: ") +
            b.Text2(1087, Hex(v), std::to_string(entry->GetCount())));
      return;
    case 292:
      if (!b.Count(1, false) || !b.Type(Demand::kLong)) return;
      std::snprintf(text, sizeof text, "T4Options: 0x%x\r\n", v);
      // Three separate bits, each with a text for set and for clear: 5 gives 1094, 1097 and 1098.
      b.Add(text + b.Text((v & 1) ? 1094 : 1095) + "\r\n" + b.Text((v & 2) ? 1096 : 1097) + "\r\n" +
            b.Text((v & 4) ? 1098 : 1099));
      return;
    case 293:
      if (!b.Count(1, false) || !b.Type(Demand::kLong)) return;
      std::snprintf(text, sizeof text, "T6Options: 0x%x\r\n", v);
      // Text 1100 appears whatever the value is; just bit 1 is tested, with the same pair of texts
      // as in T4Options.
      b.Add(text + b.Text(1100) + "\r\n" + b.Text((v & 2) ? 1096 : 1097));
      return;
    case 296:
      if (!b.Type(Demand::kShort)) return;
      b.Add("ResolutionUnit = " + value + b.Text1(ByValue(v, {{1, 1075}, {2, 1076}, {3, 1077}}, 1073), ""));
      return;
    case 297:
      // A wrong count is noted but the two numbers still follow. This works with a single element
      // too, since GetShort answers 0 outside the loaded values.
      if (!b.Count(2, true) || !b.Type(Demand::kShort)) return;
      b.Add(b.Text2(1103, std::to_string(entry->GetShort(0)), std::to_string(entry->GetShort(2))));
      return;
    case 317:
      if (!b.Type(Demand::kShort) || !b.Count(1, false)) return;
      b.Add(b.Text(1088) + (v == 1 ? b.Text(1089) : v == 2 ? b.Text(1090) : b.Text1(1070, value)));
      return;
    case 318:
      if (!b.Type(Demand::kRational) || !b.Count(2, false)) return;
      b.Add("D65:   x = " + b.Real(0) + "   y = " + b.Real(1));
      return;
    case 319:
      if (!b.Type(Demand::kRational) || !b.Count(6, false)) return;
      // Six rationals form three pairs, at indexes 0 and 1, 2 and 3, 4 and 5, each with its own
      // text.
      b.Add(b.Text2(1091, b.Real(0), b.Real(1)) + b.Text2(1092, b.Real(2), b.Real(3)) + b.Text2(1093, b.Real(4), b.Real(5)));
      return;
    case 320:
      if (!b.Type(Demand::kShort)) return;
      b.OffsetAndCount("ColorMap = ", 1085);
      return;
    case 321:
      if (!b.Type(Demand::kShort) || !b.Count(2, true)) return;
      std::snprintf(text, sizeof text, "HalftoneHint = 0x%x * =x%x", entry->GetShort(0), entry->GetShort(2));
      b.Add(text);
      return;
    case 322: case 323:
      if (!b.Type(Demand::kShortOrLong)) return;
      b.Add(b.Text1(tag == 322 ? 1080 : 1081, value));
      return;
    case 324:
      if (!b.Type(Demand::kLong)) return;
      b.OffsetAndCount("TileOffsets = ", 1083);
      return;
    case 325:
      if (!b.Type(Demand::kShortOrLong)) return;
      b.Add("TileByteCounts = " + value);
      return;
    case 338: case 339: case 518:
      if (!b.Type(Demand::kShort)) return;
      b.OffsetAndCount(tag == 338 ? "ExtraSamples: " : tag == 339 ? "SampleFormat: " : "JPEG-PointTransforms: ", 1101);
      return;
    case 340: case 341: case 342:
      // No type check here, so an entry of any field type shows its offset and count.
      b.OffsetAndCount(tag == 340 ? "SMinSampleValue: " : tag == 341 ? "SMaxSampleValue: " : "TransferRange: ", 1101);
      return;
    case 517: case 519: case 520: case 521:
      if (!b.Type(Demand::kLong)) return;
      b.OffsetAndCount(tag == 517 ? "Lossless Predictors: " : tag == 519 ? "quantization tables: "
                       : tag == 520 ? "DC Huffman table: " : "Huffman AC table: ", 1101);
      return;
    case 512:
      if (!b.Type(Demand::kShort) || !b.Count(1, false)) return;
      b.Add(std::string("JPEG-Proc: ") + (v == 1 ? "Baseline Sequential Process"
                                           : v == 14 ? "Lossless Process with Huffman-Coding" : "undefined"));
      return;
    case 513:
      if (!b.Type(Demand::kLong) || !b.Count(1, false)) return;
      b.Add("JPEG-InterchangeFormat: " + b.Text(v == 0 ? 1104 : 1105));
      return;
    case 514: case 515:
      if (!b.Type(tag == 514 ? Demand::kLong : Demand::kShort) || !b.Count(1, false)) return;
      b.Add(std::string(tag == 514 ? "JPEG-InterchangeFormatLength: " : "JPEG-RestartInterval: ") + value + " Byte");
      return;
    case 529:
      if (!b.Type(Demand::kRational) || !b.Count(3, false)) return;
      b.Add("YCbCr-Koeffizienten:\r\n- LumaRed   = " + b.Ratio(0) + "\r\n- LumaGreen = " + b.Ratio(1) +
            "\r\n- LumaBlue  = " + b.Ratio(2));
      return;
    case 530:
      if (!b.Count(2, false) || !b.Type(Demand::kShort)) return;
      b.Add(b.Text2(1106, std::to_string(entry->GetShort(0)), std::to_string(entry->GetShort(2))));
      return;
    case 531:
      if (!b.Type(Demand::kShort) || !b.Count(1, false)) return;
      b.Add(std::string("YCbCr-Position: ") + (v == 1 ? "centered" : v == 2 ? "cosited" : "undefined"));
      return;
    case 532:
      if (!b.Type(Demand::kRational) || !b.Count(6, false)) return;
      b.Add("Reference Black / White:\r\n");
      // The line break is left off after the sixth ratio, so the text does not end in an empty
      // line.
      for (std::size_t i = 0; i < 6; ++i) b.Add(" " + b.Ratio(i) + (i < 5 ? "\r\n" : ""));
      return;
    default:
      // Reached by tags without a case above, named or not. The entry is known to be non-null and
      // to carry the requested tag at this point.
      out = TIFFGenericValueText(*entry, loadText);
      return;
  }
}
