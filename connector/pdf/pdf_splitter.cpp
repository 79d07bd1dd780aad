// SplitSignedPdf over the file's bytes read whole.
#include "connector/pdf/pdf_splitter.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/signatures/signature_list.h"
#include "pdf/signatures/signature_ranges.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeyWindow = 16;
constexpr std::size_t kLiteralLimit = 150;
constexpr std::size_t kHexLimit = 300;
constexpr char kUnknownDate[] = "unbekanntes Datum!";
constexpr char kUnknownName[] = "unbekannter Name!";

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A string value after a key at `at`: literal "(...)" as it stands, hexadecimal "<...>" decoded.
bool StringAfter(const std::string& data, std::size_t at, std::string& out) {
  std::size_t open = at;
  while (open < data.size() && open < at + kKeyWindow && data[open] != '(' && data[open] != '<') ++open;
  if (open >= data.size() || open >= at + kKeyWindow) return false;
  if (data[open] == '(') {
    for (std::size_t i = open + 1; i < data.size() && i <= open + kLiteralLimit; ++i)
      if (data[i] == ')' && data[i - 1] != '\\') {
        out = data.substr(open + 1, i - open - 1);
        return true;
      }
    return false;
  }
  for (std::size_t i = open + 1; i < data.size() && i <= open + kHexLimit; ++i)
    if (data[i] == '>') {
      out.clear();
      int high = -1;
      for (std::size_t j = open + 1; j < i; ++j) {
        const int v = HexValue(data[j]);
        if (v < 0) continue;
        if (high < 0) {
          high = v;
        } else {
          out += static_cast<char>(high * 16 + v);
          high = -1;
        }
      }
      return true;
    }
  return false;
}

// The key nearest to start (at each distance first below, then above): its offset, or npos.
std::size_t NearestKey(const std::string& data, std::size_t start, const std::vector<std::string>& keys,
                       std::size_t& distance) {
  for (distance = 0; distance < data.size(); ++distance) {
    for (int side = 0; side < 2; ++side) {
      if (side == 0 && distance > start) continue;
      const std::size_t at = side == 0 ? start - distance : start + distance;
      if (at >= data.size()) continue;
      for (const std::string& key : keys)
        if (data.compare(at, key.size(), key) == 0) return at + key.size();
    }
    if (distance > start && start + distance >= data.size()) break;
  }
  return std::string::npos;
}

std::string FindText(const std::string& data, std::size_t b, std::size_t c,
                     const std::vector<std::string>& keys, const char* failure) {
  std::size_t d1 = 0, d2 = 0;
  const std::size_t k1 = NearestKey(data, b, keys, d1);
  const std::size_t k2 = NearestKey(data, c, keys, d2);
  const std::size_t key = k1 == std::string::npos ? k2 : k2 == std::string::npos ? k1 : d1 <= d2 ? k1 : k2;
  std::string out;
  if (key == std::string::npos || !StringAfter(data, key, out)) return failure;
  return out;
}

bool SameRanges(const std::int64_t a[4], const std::size_t b[4]) {
  for (int i = 0; i < 4; ++i)
    if (a[i] < 0 || static_cast<std::size_t>(a[i]) != b[i]) return false;
  return true;
}

// The four numbers after the n-th last "/ByteRange" of the file (1: the last) that names a
// signature: with the list of a readable PDF one of its signatures' ranges; without it any
// whose hole is not a placeholder no value was written into. False when there is none.
bool FindSignedByteRange(const std::string& data, int n, const std::vector<qem::pdf::CPDFSignatureEntry>* listed,
                         std::size_t numbers[4]) {
  std::size_t at = data.size();
  for (int found = 0; found < (n < 1 ? 1 : n);) {
    if (at == 0) return false;
    at = data.rfind("/ByteRange", at - 1);
    if (at == std::string::npos || at < 10) return false;
    std::size_t pos = at + 10;
    for (int i = 0; i < 4; ++i) {
      while (pos < data.size() && !std::isdigit(static_cast<unsigned char>(data[pos]))) ++pos;
      if (pos >= data.size()) return false;
      numbers[i] = 0;
      while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])))
        numbers[i] = numbers[i] * 10 + static_cast<std::size_t>(data[pos++] - '0');
    }
    bool signature = false;
    if (listed) {
      for (const qem::pdf::CPDFSignatureEntry& entry : *listed) signature = signature || SameRanges(entry.ranges, numbers);
    } else {
      const std::int64_t ranges[4] = {static_cast<std::int64_t>(numbers[0]), static_cast<std::int64_t>(numbers[1]),
                                      static_cast<std::int64_t>(numbers[2]), static_cast<std::int64_t>(numbers[3])};
      signature = !qem::pdf::RangesDescribeFile(ranges, data) ||
                  !qem::pdf::StringIsUnfilled(data, ranges[1], ranges[2] - ranges[1]);
    }
    if (signature) ++found;
  }
  return true;
}

}  // namespace

int SplitSignedPdf(const std::string& pdf, const std::string& outputFolder, int n, DWORD flags,
                   const CqemSplitValueCheck& earlierValues) {
  std::string folder = outputFolder;
  if (folder.empty()) {
    const std::size_t cut = pdf.find_last_of("/\\");
    folder = cut == std::string::npos ? std::string() : pdf.substr(0, cut);
  }
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  const std::size_t cut = pdf.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? pdf : pdf.substr(cut + 1);
  if (name.empty()) return kCqemSplitBadNames;
  const std::string base = folder + name;
  const std::string signedBytes = flags & kCqemSplitSignedBytes ? base + ".tmp" : std::string();
  const std::string signature = flags & kCqemSplitSignature ? base + ".tmp.p7s" : std::string();
  const std::string rest = flags & kCqemSplitRest ? base + ".rest" : std::string();
  const std::string texts = flags & kCqemSplitTexts ? base + ".txt" : std::string();
  for (const std::string* file : {&signedBytes, &signature, &rest, &texts}) {
    std::error_code ignored;
    if (!file->empty()) fs::remove(*file, ignored);
  }

  std::ifstream in(pdf, std::ios::binary);
  if (!in) return kCqemSplitNoByteRange;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<qem::pdf::CPDFSignatureEntry> list;
  const bool readable = qem::pdf::ReadSignatures(pdf, list);
  const std::vector<qem::pdf::CPDFSignatureEntry> signatures = qem::pdf::FilledSignatures(list);
  // The form's signatures each judged first: none may be damaged or followed by forbidden
  // changes.
  for (const qem::pdf::CPDFSignatureEntry& entry : signatures) {
    if (!entry.rangesValid) return kCqemSplitBadRanges;
    if (entry.valueBroken) return kCqemSplitValueBroken;
    if (entry.changes.verdict == qem::pdf::CPDFLaterChanges::kForbidden) return kCqemSplitChangedAfter;
  }
  // In a readable PDF a /ByteRange that no field holds is no signature of the document, as
  // job 0x2101 and the viewer find none there.
  std::size_t numbers[4] = {};
  if (!FindSignedByteRange(data, n, readable ? &signatures : nullptr, numbers)) return kCqemSplitNoByteRange;
  const std::size_t a = numbers[0], b = numbers[1], c = numbers[2], d = numbers[3];
  const std::int64_t ranges[4] = {static_cast<std::int64_t>(a), static_cast<std::int64_t>(b),
                                  static_cast<std::int64_t>(c), static_cast<std::int64_t>(d)};
  if (!qem::pdf::RangesDescribeFile(ranges, data)) return kCqemSplitBadRanges;
  // A value that is no hexadecimal text cannot be read, wherever the bad byte lies (in the
  // value or in its padding).
  if (!qem::pdf::HoleIsHexadecimal(ranges, data)) return kCqemSplitValueBroken;
  if (!readable && !qem::pdf::OnlyWhiteSpaceAfter(data, static_cast<std::int64_t>(c + d)) &&
      qem::pdf::JudgeLaterChanges(pdf, static_cast<std::int64_t>(c + d), 2).verdict ==
          qem::pdf::CPDFLaterChanges::kForbidden)
    return kCqemSplitChangedAfter;
  // The caller verifies the split signature's files; the values signed before it are judged
  // here, so that the road does not end valid over a broken earlier signature.
  if (earlierValues)
    for (const qem::pdf::CPDFSignatureEntry& signature : signatures)
      if (signature.ranges[2] + signature.ranges[3] < static_cast<std::int64_t>(c + d) &&
          !earlierValues(data, signature))
        return kCqemSplitEarlierNotValid;

  if (!signedBytes.empty() && !WriteFile(signedBytes, data.substr(a, b) + data.substr(c, d)))
    return kCqemSplitNotWritten;
  if (!rest.empty() && !WriteFile(rest, data.substr(c + d))) return kCqemSplitNotWritten;
  // The value's BER element decides where it ends (indefinite lengths too); only a value that
  // is none loses its zero padding.
  if (!signature.empty() && !WriteFile(signature, qem::pdf::SignatureValueInHole(data, static_cast<std::int64_t>(b),
                                                                                   static_cast<std::int64_t>(c))))
    return kCqemSplitNotWritten;
  if (flags & (kCqemSplitFindDate | kCqemSplitFindName)) {
    std::string text;
    if (flags & kCqemSplitFindDate) text = FindText(data, b, c, {"/M ", "/M(", "/M<"}, kUnknownDate);
    if (flags & kCqemSplitFindName) {
      std::string found = kUnknownName;
      std::size_t d1 = 0, d2 = 0;
      const std::vector<std::string> key = {"/Name"};
      const std::size_t k1 = NearestKey(data, b, key, d1), k2 = NearestKey(data, c, key, d2);
      std::size_t k = k1 == std::string::npos ? k2 : k2 == std::string::npos ? k1 : d1 <= d2 ? k1 : k2;
      if (k != std::string::npos) {
        while (k < data.size() && (data[k] == '\0' || data[k] == '\t' || data[k] == '\n' ||
                                   data[k] == '\r' || data[k] == ' '))
          ++k;
        std::string value;
        if (k < data.size() && (data[k] == '(' || data[k] == '<') && StringAfter(data, k, value)) found = value;
      }
      if (!text.empty()) text += "\r\n";
      text += found;
    }
    if (!text.empty()) text += "\r\n";
    if (!texts.empty() && !WriteFile(texts, text)) return kCqemSplitNotWritten;
  }
  return 0;
}
