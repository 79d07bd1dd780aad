// Tag names, type names and the generic value dump of TIFF directory entries.
#include "viewer/tiff/tiff_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "viewer/tiff/tiff_file.h"

namespace {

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
static_assert(std::size(kTagNames) == 75);

constexpr UINT kTextUnknownTag = 1021;
constexpr UINT kTextUnknownType = 1022;
constexpr UINT kTextElement = 1107;
constexpr std::size_t kShownTail = 4;
constexpr std::size_t kByteRow = 8;

const TagName* FindName(WORD tag) {
  const auto found = std::find_if(std::begin(kTagNames), std::end(kTagNames),
                                  [tag](const TagName& n) { return n.tag == tag; });
  return found == std::end(kTagNames) ? nullptr : found;
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

std::string Replace(std::string text, const char* placeholder, const std::string& value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

std::string Load(const TIFFTextLoader& loadText, UINT id) { return loadText ? loadText(id) : std::string(); }

}  // namespace

bool TIFFIsUnknownTag(WORD tag) { return FindName(tag) == nullptr; }

std::string TIFFTagName(WORD tag, const TIFFTextLoader& loadText) {
  if (const TagName* name = FindName(tag)) return Hex(tag) + " " + name->name;
  return Replace(Load(loadText, kTextUnknownTag), "%1", Hex(tag));
}

std::string TIFFTypeName(const CTIFFtag& entry, const TIFFTextLoader& loadText) {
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
  if (type == 0 || type >= std::size(kFormats))
    return Replace(Load(loadText, kTextUnknownType), "%1", Hex(type));
  char text[64];
  std::snprintf(text, sizeof text, kFormats[type], static_cast<int>(entry.GetCount()));
  return text;
}

std::string TIFFGenericValueText(const CTIFFtag& entry, const TIFFTextLoader& loadText) {
  const std::size_t count = entry.GetCount();
  const std::size_t n = count > kShownTail ? count - kShownTail : count;
  const std::size_t size = CTIFFtag::TypeSize(entry.GetType());
  // Only elements that were loaded are written.
  const std::size_t loaded = entry.GetValues().size() / (size == 0 ? 1 : size);
  const std::size_t shown = std::min(n, loaded);
  const std::string ellipsis = n < count ? " ..." : "";
  std::string out;
  char text[64];
  auto element = [&](std::size_t i, const std::string& value) {
    out += Replace(Replace(Load(loadText, kTextElement), "%1", std::to_string(i)), "%2", value) + "\r\n";
  };
  switch (entry.GetType()) {
    case CTIFFtag::kByte: {
      const std::size_t bytes = std::min(count, entry.GetValues().size());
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
      auto charPart = [&](std::size_t from) {
        for (std::size_t k = from; k < from + 4; ++k) {
          const BYTE c = entry.GetByte(k);
          out += (k >= bytes || c < 32 || c == 127) ? '.' : static_cast<char>(c);
        }
      };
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
      for (std::size_t i = 0; i < std::min(n, entry.GetValues().size()); ++i) {
        const BYTE c = entry.GetByte(i);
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
      return out + (n < count ? "..." : "");
    case CTIFFtag::kFloat:
      return "float!";
    case CTIFFtag::kDouble:
      return "double!";
    default:
      return {};
  }
}
