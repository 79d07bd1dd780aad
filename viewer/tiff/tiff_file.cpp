// Reading a TIFF file's structure: header, directory chain, entries and values, the checks.
#include "viewer/tiff/tiff_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <stdexcept>

#include "viewer/tiff/file_size_text.h"

// The open file and its byte order.
class CTIFFsource final {
 public:
  // Each bound comes from the length passed in, so it must be the real file size. The exception
  // for a file that does not open is turned into an error code by CTIFFfile::Read.
  CTIFFsource(const std::string& path, std::uint64_t length) : m_file(path, std::ios::binary), m_nLength(length) {
    if (!m_file) throw std::runtime_error("the file cannot be opened");
  }
  std::uint64_t Length() const noexcept { return m_nLength; }
  bool little = true;

  // length bytes at offset; what lies past the end reads as zeros.
  std::vector<BYTE> Fixed(std::uint64_t offset, std::size_t length) const {
    // The buffer starts as zeros and Fill overwrites only what the file has.
    std::vector<BYTE> bytes(length, 0);
    Fill(offset, bytes.data(), length);
    return bytes;
  }
  // Up to length bytes at offset, cut at the end of the file.
  std::vector<BYTE> Clipped(std::uint64_t offset, std::uint64_t length) const {
    if (offset >= m_nLength) return {};
    // The limit is applied before the allocation, so a huge count in a damaged entry cannot ask
    // for more memory than the rest of the file.
    const std::uint64_t available = std::min(length, m_nLength - offset);
    std::vector<BYTE> bytes(static_cast<std::size_t>(available), 0);
    Fill(offset, bytes.data(), bytes.size());
    return bytes;
  }
  DWORD Short(const BYTE* p) const noexcept {
    return little ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
  }
  // The top byte is widened to DWORD before the shift; as an int, a value of 0x80 or more shifted
  // by 24 would not fit.
  DWORD Long(const BYTE* p) const noexcept {
    return little ? (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24))
                  : ((static_cast<DWORD>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
  }

 private:
  void Fill(std::uint64_t offset, BYTE* out, std::size_t length) const {
    if (offset >= m_nLength || length == 0) return;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(length, m_nLength - offset));
    // A stream in a failed or end-of-file state would refuse the read, so the state is cleared
    // before each one.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(offset));
    m_file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
    // The count was already cut to the file's length, so fewer bytes mean a real failure, for
    // example a file shortened in the meantime.
    if (static_cast<std::size_t>(m_file.gcount()) != count) throw std::runtime_error("short read");
  }

  // Mutable because the const read methods move the stream position. Each read seeks first and
  // does not rely on where the last one stopped.
  mutable std::ifstream m_file;
  std::uint64_t m_nLength;
};

namespace {

constexpr WORD kTagImageWidth = 256;
constexpr WORD kTagImageLength = 257;
constexpr WORD kTagBitsPerSample = 258;
constexpr WORD kTagSamplesPerPixel = 277;
constexpr std::size_t kEntrySize = 12;
constexpr WORD kTagStripOffsets = 273;
constexpr WORD kTagStripByteCounts = 279;
constexpr WORD kTagFreeOffsets = 288;
constexpr WORD kTagFreeByteCounts = 289;
constexpr WORD kTagGrayResponseCurve = 291;
constexpr WORD kTagTileOffsets = 324;
constexpr WORD kTagTileByteCounts = 325;
constexpr WORD kTagExtraSamples = 338;
constexpr WORD kTagJpegPointTransforms = 518;
constexpr WORD kTagJpegQTables = 519;
constexpr WORD kTagJpegDcTables = 520;
constexpr WORD kTagJpegAcTables = 521;
constexpr std::int64_t kQTableSize = 64;
constexpr std::int64_t kHuffmanTableSize = 16;
constexpr UINT kTextNoStripByteCounts = 1019;
constexpr UINT kTextNoTileByteCounts = 1020;
constexpr UINT kTextFileSize = 1017;
constexpr UINT kTextGaps = 1018;
constexpr UINT kTextExtraSamples = 61446;
constexpr std::int64_t kGapSumLimit = 80;
constexpr std::int64_t kSingleGapLimit = 16;

// Replaces the first occurrence only and assumes a placeholder of two characters; a text without
// it comes back unchanged.
std::string Replaced(std::string text, const char* placeholder, const std::string& value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// The elements an entry actually loaded (never more than its count).
std::size_t LoadedElements(const CTIFFtag& entry) {
  // Values can be cut at the end of the file: ten LONGs of which 12 bytes were loaded give 3
  // elements. TypeSize is never 0, so the division is always defined.
  return std::min<std::size_t>(entry.GetCount(), entry.GetValues().size() / CTIFFtag::TypeSize(entry.GetType()));
}

// What the first directory's entries must be: tag, type (0: SHORT or LONG), count.
struct CheckRow {
  WORD tag;
  WORD type;
  DWORD count;
};
constexpr WORD kShortOrLong = 0;
constexpr CheckRow kCheckTable[] = {
    {254, CTIFFtag::kLong, 1},     {255, CTIFFtag::kShort, 1},    {256, kShortOrLong, 1},
    {257, kShortOrLong, 1},        {259, CTIFFtag::kShort, 1},    {262, CTIFFtag::kShort, 1},
    {263, CTIFFtag::kShort, 1},    {264, CTIFFtag::kShort, 1},    {265, CTIFFtag::kShort, 1},
    {266, CTIFFtag::kShort, 1},    {274, CTIFFtag::kShort, 1},    {277, CTIFFtag::kShort, 1},
    {278, kShortOrLong, 1},        {282, CTIFFtag::kRational, 1}, {283, CTIFFtag::kRational, 1},
    {284, CTIFFtag::kShort, 1},    {290, CTIFFtag::kShort, 1},    {292, CTIFFtag::kLong, 1},
    {293, CTIFFtag::kLong, 1},     {296, CTIFFtag::kShort, 1},    {297, CTIFFtag::kShort, 2},
    {317, CTIFFtag::kShort, 1},    {318, CTIFFtag::kRational, 2}, {319, CTIFFtag::kRational, 6},
    {321, CTIFFtag::kShort, 2},    {322, kShortOrLong, 1},        {323, kShortOrLong, 1},
    {332, CTIFFtag::kShort, 1},    {334, CTIFFtag::kShort, 1},    {342, CTIFFtag::kShort, 6},
    {512, CTIFFtag::kShort, 1},    {513, CTIFFtag::kLong, 1},     {514, CTIFFtag::kLong, 1},
    {515, CTIFFtag::kShort, 1},    {529, CTIFFtag::kRational, 3}, {530, CTIFFtag::kShort, 2},
    {531, CTIFFtag::kShort, 1},
};
constexpr CheckRow kLateCheckTable[] = {{280, CTIFFtag::kShort, 1}, {281, CTIFFtag::kShort, 1}};

// SHORT and LONG are accepted for one another, even where the row names only one of them. Other
// types must match exactly, and so must the count.
bool Passes(const CTIFFtag& entry, WORD type, DWORD count) {
  const bool typeOk = type == kShortOrLong || type == CTIFFtag::kShort || type == CTIFFtag::kLong
                          ? (entry.GetType() == CTIFFtag::kShort || entry.GetType() == CTIFFtag::kLong)
                          : entry.GetType() == type;
  return typeOk && entry.GetCount() == count;
}

}  // namespace

// Unknown types count as one byte per element, so sizes and divisions work for any type number.
std::uint32_t CTIFFtag::TypeSize(WORD type) noexcept {
  switch (type) {
    case kShort: case kSShort: return 2;
    case kLong: case kSLong: case kFloat: return 4;
    case kRational: case kSRational: case kDouble: return 8;
    default: return 1;
  }
}

// Decodes one 12-byte entry: tag at 0, type at 2, count at 4, value field at 8. Small values are
// taken from the field itself, larger ones from the offset it holds.
void CTIFFtag::Read(const CTIFFsource& source, std::uint64_t position) {
  // The accessors decode m_values later, without the source, so the entry keeps the byte order
  // itself.
  m_bLittle = source.little;
  const std::vector<BYTE> entry = source.Fixed(position, kEntrySize);
  m_nTag = static_cast<WORD>(source.Short(&entry[0]));
  m_nType = static_cast<WORD>(source.Short(&entry[2]));
  m_nCount = source.Long(&entry[4]);
  m_nRawValue = source.Long(&entry[8]);
  // A single SHORT fills only the first two bytes of the field. In big-endian order 00 03 00 00
  // reads as 3 here, but as 0x30000 when taken as a LONG.
  m_nValue = (m_nType == kShort && m_nCount == 1) ? source.Short(&entry[8]) : m_nRawValue;
  // The size is computed in 64 bits and the values come only from bytes the file holds.
  const std::uint64_t size = static_cast<std::uint64_t>(m_nCount) * TypeSize(m_nType);
  // Copies from the value field at offset 8 of the entry; bytes must not exceed 4, the size of
  // that field.
  const auto inField = [&](std::uint64_t bytes) {
    m_values.assign(entry.begin() + 8, entry.begin() + 8 + static_cast<std::ptrdiff_t>(bytes));
  };
  m_values.clear();
  switch (m_nType) {
    case kShort: case kSShort:
      // Two SHORTs fill the field exactly; three need 6 bytes and are read from the offset.
      if (m_nCount <= 2) inField(size); else m_values = source.Clipped(m_nRawValue, size);
      break;
    case kLong: case kSLong: case kFloat:
      if (m_nCount <= 1) inField(4); else m_values = source.Clipped(m_nRawValue, size);
      break;
    case kRational: case kSRational: case kDouble:
      // Elements of 8 bytes never fit the field, so it always holds an offset.
      if (m_nCount > 0) m_values = source.Clipped(m_nRawValue, size);
      break;
    default:
      if (m_nCount == 0) break;
      // Up to four one-byte elements stand in the field. A type number above kUndefined that no
      // case names is read through the offset even when it is short.
      if (m_nCount <= 4 && m_nType <= kUndefined) inField(m_nCount);
      else m_values = source.Clipped(m_nRawValue, size);
      break;
  }
}

// The position is a byte offset into the loaded values, not an element index. A value not loaded
// completely reads as 0.
DWORD CTIFFtag::GetShort(std::size_t position) const noexcept {
  if (position + 2 > m_values.size()) return 0;
  const BYTE* p = m_values.data() + position;
  return m_bLittle ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
}

DWORD CTIFFtag::GetLong(std::size_t position) const noexcept {
  if (position + 4 > m_values.size()) return 0;
  const BYTE* p = m_values.data() + position;
  return m_bLittle ? (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24))
                   : ((static_cast<DWORD>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
}

// Turns an element index into a byte offset: element 3 of a SHORT array lies at byte 6. Types
// other than these three give 0.
DWORD CTIFFtag::GetElement(std::size_t index) const noexcept {
  switch (m_nType) {
    case kByte: return GetByte(index);
    case kShort: return GetShort(2 * index);
    case kLong: return GetLong(4 * index);
    default: return 0;
  }
}

// Stops at the first NUL or at the end of the loaded bytes, so a text without a terminator is
// handled too.
std::string CTIFFtag::GetText() const {
  const std::size_t limit = std::min<std::size_t>(m_values.size(), m_nCount);
  const auto end = std::find(m_values.begin(), m_values.begin() + static_cast<std::ptrdiff_t>(limit), 0);
  return std::string(m_values.begin(), end);
}

// Each step takes the successor out of a directory before that directory is deleted, so the nested
// destructor finds m_next empty.
CTIFFifd::~CTIFFifd() {
  // A long chain is taken apart one directory at a time, not by recursion.
  std::unique_ptr<CTIFFifd> next = std::move(m_next);
  while (next) next = std::move(next->m_next);
}

// Returns the first of several entries with the same tag. The pointer leads into m_entries and
// becomes invalid when the file object is reset or read again.
const CTIFFtag* CTIFFifd::FindEntry(WORD tag) const noexcept {
  const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                  [tag](const CTIFFtag& entry) { return entry.GetTag() == tag; });
  return found == m_entries.end() ? nullptr : &*found;
}

// Reset creates the first directory, so m_first is never null and the other methods use it without
// a test.
CTIFFfile::CTIFFfile() { Reset(); }

// Has to be called before Read, which shows messages and builds the summary through these
// functions.
void CTIFFfile::SetTexts(std::function<std::string(UINT)> loadText,
                         std::function<void(const std::string&)> show, bool quiet) {
  m_loadText = std::move(loadText);
  m_show = std::move(show);
  // The callback holds this pointer, so the object must stay at its address while the map may use
  // it. m_show is looked up at each message, so a later change takes effect.
  m_map.SetNotify([this](UINT id) {
    if (m_show) m_show(Text(id));
  }, quiet);
}

// Copies the bytes kept by BuildSummary, not from the file. The destination needs room for the
// gap's length or kGapDataLimit, whichever is smaller.
std::size_t CTIFFfile::CopyGapData(int index, BYTE* destination) const noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= m_gaps.size() || !destination) return 0;
  const std::int64_t length = GetGapLength(index);
  // For such a gap m_gaps holds only a placeholder byte, which must not be handed out.
  if (length <= 0) return 0;
  const std::vector<BYTE>& data = m_gaps[static_cast<std::size_t>(index)];
  const std::size_t count = std::min<std::size_t>({data.size(), kGapDataLimit, static_cast<std::size_t>(length)});
  std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count), destination);
  return count;
}

// Tells the map which bytes of the file an entry accounts for: the data its offsets point to and
// its own value array when that lies outside the entry.
void CTIFFfile::RegisterEntryAreas(const CTIFFifd& ifd, const CTIFFtag& entry) {
  const WORD type = entry.GetType();
  const std::int64_t size = type >= CTIFFtag::kByte && type <= CTIFFtag::kDouble
                                ? static_cast<std::int64_t>(entry.GetCount()) * CTIFFtag::TypeSize(type)
                                : 0;
  // The raw field is needed here because it is the file offset of the array, whereas GetValue may
  // give a decoded SHORT.
  const std::int64_t raw = entry.GetRawValue();
  const std::int64_t offsetsArray = 4ll * entry.GetCount();
  auto show = [this](UINT id) {
    if (m_show) m_show(Text(id));
  };
  // An entry of ASCII type cannot hold offsets, so whatever its tag it is sent to the default
  // case, where just its text is registered.
  const WORD tag = type == CTIFFtag::kAscii ? 0 : entry.GetTag();
  switch (tag) {
    case kTagStripOffsets: {
      const CTIFFtag* counts = ifd.FindEntry(kTagStripByteCounts);
      if (!counts) {
        show(kTextNoStripByteCounts);
      } else {
        // Offset i belongs to byte count i, and the shorter array sets the limit. Offsets 8 and
        // 108 with counts 100 and 50 give the areas 8 to 107 and 108 to 157.
        const std::size_t n = std::min(LoadedElements(entry), LoadedElements(*counts));
        for (std::size_t i = 0; i < n; ++i) m_map.Add(entry.GetElement(i), counts->GetElement(i));
      }
      // Up to four bytes stand in the entry itself, which Read registers with its directory. Three
      // SHORTs take 6 bytes and need an area of their own.
      if (size > 4) m_map.Add(raw, size);
      return;
    }
    case kTagTileOffsets: {
      const CTIFFtag* counts = ifd.FindEntry(kTagTileByteCounts);
      if (!counts) {
        show(kTextNoTileByteCounts);
        return;
      }
      const std::size_t n = std::min(LoadedElements(entry), LoadedElements(*counts));
      for (std::size_t i = 0; i < n; ++i) m_map.Add(entry.GetElement(i), counts->GetElement(i));
      if (offsetsArray > 4) m_map.Add(raw, offsetsArray);
      return;
    }
    case kTagTileByteCounts: {
      const std::int64_t bytes = type == CTIFFtag::kShort ? 2ll * entry.GetCount()
                                 : type == CTIFFtag::kLong ? 4ll * entry.GetCount()
                                                           : 0;
      if (bytes > 4) m_map.Add(raw, bytes);
      return;
    }
    case kTagJpegPointTransforms:
      if (2ll * entry.GetCount() > 4) m_map.Add(raw, 2ll * entry.GetCount());
      return;
    case kTagJpegQTables:
    case kTagJpegDcTables:
    case kTagJpegAcTables: {
      const std::size_t n = LoadedElements(entry);
      for (std::size_t i = 0; i < n; ++i) {
        std::int64_t length = kQTableSize;
        // Huffman tables store no length here, so the distance between the first two offsets is
        // used for each of them: 1000 and 1030 give 30. A lone table gets the fixed size.
        if (tag != kTagJpegQTables)
          length = entry.GetCount() > 1 ? static_cast<std::int64_t>(entry.GetElement(1)) - entry.GetElement(0)
                                        : kHuffmanTableSize;
        m_map.Add(entry.GetElement(i), length);
      }
      if (offsetsArray > 4) m_map.Add(raw, offsetsArray);
      return;
    }
    // Nothing is registered for these tags, neither their arrays nor what they point to.
    case kTagFreeOffsets:
    case kTagFreeByteCounts:
    case kTagGrayResponseCurve:
      return;
    default:
      if (size > 4) m_map.Add(raw, size);
      return;
  }
}

// Runs last in Read, when all areas are in the map and the source is still open.
void CTIFFfile::BuildSummary(const CTIFFsource& source) {
  m_strSummary.clear();
  const int count = GetGapCount();
  // Index -1 asks for the sum over all gaps.
  const std::int64_t total = GetGapLength(-1);
  bool longGap = false;
  // Small gaps are left unmentioned. Five gaps of 16 bytes sum to 80 and stay below notice; six
  // make 96 and are reported, as is a single gap of 17.
  for (int i = 0; i < count; ++i) longGap = longGap || GetGapLength(i) > kSingleGapLimit;
  if (total > kGapSumLimit || longGap) {
    m_strSummary = Replaced(Text(kTextFileSize), "%1", qem::viewer::FormatFileSize(static_cast<std::int64_t>(m_nFileLength))) + "\n" +
                   Replaced(Replaced(Text(kTextGaps), "%1", std::to_string(count)), "%2",
                            qem::viewer::FormatFileSize(std::max<std::int64_t>(total, 0)));
  }
  if (const CTIFFtag* extra = m_first->FindEntry(kTagExtraSamples);
      extra && (extra->GetValue() == 256 || extra->GetValue() == 512)) {
    if (!m_strSummary.empty()) m_strSummary += "\n\n";
    m_strSummary += Text(kTextExtraSamples);
  }
  // Only the first bytes of each gap are kept: that is all anyone is shown of them.
  m_gaps.clear();
  for (int i = 0; i < count; ++i) {
    // Each gap gets an element, even one without a positive length, so that an index means the
    // same gap in m_gaps and in the map.
    const std::int64_t length = GetGapLength(i);
    if (length <= 0)
      m_gaps.push_back({0});
    else
      m_gaps.push_back(source.Clipped(static_cast<std::uint64_t>(GetGapStart(i)),
                                      std::min<std::uint64_t>(static_cast<std::uint64_t>(length), kGapDataLimit)));
  }
}
CTIFFfile::~CTIFFfile() = default;

// Also the state after a failed start of Read: one empty directory, no gaps, no error. The text
// functions set by SetTexts are kept.
void CTIFFfile::Reset() {
  m_first = std::make_unique<CTIFFifd>();
  m_strSummary.clear();
  m_gaps.clear();
  m_map.Reset(0);
  m_nError = kOk;
  m_nFileLength = 0;
  m_nVersion = 0;
}

// An error of the file itself comes before the status of the directory chain, which is the same in
// each directory.
int CTIFFfile::GetError() const noexcept {
  return m_nError != kOk ? m_nError : m_first->GetStatus();
}

// The first directory always exists, so the result is at least 1, even before anything was read.
int CTIFFfile::GetPageCount() const noexcept {
  int pages = 0;
  for (const CTIFFifd* ifd = m_first.get(); ifd; ifd = ifd->GetNext()) ++pages;
  return pages;
}

void CTIFFfile::GetPageSize(int page, DWORD& width, DWORD& height) const noexcept {
  width = height = 0;
  const CTIFFifd* ifd = m_first.get();
  for (int i = 1; ifd && i < page; ++i) ifd = ifd->GetNext();
  // Page numbers start at 1. For 0 or less the loop does not run and ifd is still the first
  // directory, which is why page is tested separately.
  if (!ifd || page < 1) return;
  auto size = [](const CTIFFtag* entry) -> DWORD {
    if (!entry) return 0;
    // A SHORT is taken from its loaded bytes, which stays right when the entry holds more than one
    // element.
    return entry->GetType() == CTIFFtag::kShort ? entry->GetShort(0) : entry->GetValue();
  };
  width = size(ifd->FindEntry(kTagImageWidth));
  height = size(ifd->FindEntry(kTagImageLength));
}

void CTIFFfile::ReadChain(const CTIFFsource& source, DWORD offset) {
  // Iteratively, with the offsets read so far: a chain that returns to one of them ends with
  // status 16 on every directory before it.
  std::set<DWORD> seen;
  CTIFFifd* ifd = m_first.get();
  DWORD at = offset;
  std::vector<CTIFFifd*> chain;
  int status = kOk;
  while (true) {
    chain.push_back(ifd);
    if (at >= source.Length()) {
      // Offset 0 marks a directory that was not read; Read skips it when it registers areas.
      ifd->m_nOffset = 0;
      break;
    }
    ifd->m_nOffset = at;
    // Recorded before the next offset is looked at, so that a directory pointing to itself is
    // found as well.
    seen.insert(at);
    const std::vector<BYTE> countBytes = source.Fixed(at, 2);
    const DWORD count = source.Short(countBytes.data());
    // Entries that run past the end of the file fail the whole read.
    if (at + 2ull + kEntrySize * (count > 0 ? count - 1 : 0) >= source.Length() && count > 0)
      throw std::runtime_error("directory entries past the end of the file");
    // The count comes from two bytes, so there are 65535 entries at most. The last entry only has
    // to begin inside the file; missing bytes read as zeros. With four entries at offset 8 it
    // begins at 46.
    ifd->m_entries.resize(count);
    // The ull constant makes the sum 64 bits wide, so an offset near 4 GB cannot wrap to the start
    // of the file.
    for (DWORD i = 0; i < count; ++i) ifd->m_entries[i].Read(source, at + 2ull + kEntrySize * i);
    // If the file ends here, the missing bytes read as zeros, which means that no directory
    // follows.
    const std::vector<BYTE> nextBytes = source.Fixed(at + 2ull + kEntrySize * count, 4);
    const DWORD next = source.Long(nextBytes.data());
    if (seen.count(next) != 0) {
      status = kBadChain;
      break;
    }
    // An offset outside the file ends the chain like a 0 does, without an error.
    if (next == 0 || next >= source.Length()) break;
    ifd->m_next = std::make_unique<CTIFFifd>();
    ifd = ifd->m_next.get();
    at = next;
  }
  // The status is known only at the end of the chain, so it is entered in all directories
  // afterwards.
  for (CTIFFifd* each : chain) each->m_nStatus = status;
}

void CTIFFfile::CheckFirstDirectory() {
  const CTIFFifd& first = *m_first;
  auto check = [&](const CheckRow& row) {
    // A missing tag is no error; only an entry that is present can fail. A failure does not stop
    // the checks, and their order does not change the result.
    const CTIFFtag* entry = first.FindEntry(row.tag);
    if (entry && !Passes(*entry, row.type, row.count)) m_nError = kBadEntry;
  };
  for (const CheckRow& row : kCheckTable) check(row);
  // BitsPerSample needs one element per sample, so an RGB image with 3 samples must have a count
  // of 3. Without SamplesPerPixel there is nothing to compare with.
  if (const CTIFFtag* samples = first.FindEntry(kTagSamplesPerPixel))
    check({kTagBitsPerSample, CTIFFtag::kShort, samples->GetValue()});
  for (const CheckRow& row : kLateCheckTable) check(row);
}

// Reports failure only through GetError: the exceptions thrown by the helpers end in the handlers
// below. What was read before a failure stays in the object.
void CTIFFfile::Read(const std::string& path) {
  Reset();
  try {
    std::error_code error;
    m_nFileLength = std::filesystem::file_size(path, error);
    if (error) throw std::runtime_error("no file size");
    CTIFFsource source(path, m_nFileLength);
    // The map has to know the file's length before the first area is added.
    m_map.Reset(static_cast<std::int64_t>(m_nFileLength));
    const std::vector<BYTE> header = source.Fixed(0, 8);
    // The header is registered piece by piece as it is checked, so after an early return the map
    // holds only the parts reached.
    m_map.Add(0, 2);
    // Both bytes must be equal, "II" for little-endian or "MM" for big-endian.
    if ((header[0] != 'I' && header[0] != 'M') || header[1] != header[0]) {
      m_bLittle = false;
      m_nError = kNoTiff;
      return;
    }
    m_bLittle = header[0] == 'I';
    // Must be set before the first Short or Long, because all numbers of the file are decoded by
    // it.
    source.little = m_bLittle;
    m_map.Add(2, 2);
    m_nVersion = static_cast<WORD>(source.Short(&header[2]));
    if (m_nVersion != 42) {
      m_nError = kBadVersion;
      return;
    }
    m_map.Add(4, 4);
    const DWORD first = source.Long(&header[4]);
    if (first >= m_nFileLength) {
      m_nError = kBadChain;
      return;
    }
    ReadChain(source, first);
    for (const CTIFFifd* ifd = m_first.get(); ifd; ifd = ifd->GetNext()) {
      if (ifd->GetOffset() == 0) continue;
      // Entry count, entries and next offset form one area: four entries take 2 + 48 + 4 = 54
      // bytes.
      m_map.Add(ifd->GetOffset(), 2 + static_cast<std::int64_t>(kEntrySize * ifd->GetEntryCount()) + 4);
      for (std::size_t i = 0; i < ifd->GetEntryCount(); ++i) RegisterEntryAreas(*ifd, *ifd->GetEntry(i));
    }
    // The table is applied only when the chain is intact, so a chain status is not covered by
    // kBadEntry. After any error there is no summary and no gap data.
    if (GetError() == kOk) CheckFirstDirectory();
    if (GetError() == kOk) BuildSummary(source);
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported with the same code as a file that cannot be read.
    m_nError = kNoTiff;
  } catch (const std::exception&) {
    m_nError = kNoTiff;
  }
}
