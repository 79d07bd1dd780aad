// ASNItem readers and setters.
#include "tender/libs/asn/asn_item.h"

#include <cstdio>
#include <string>

#include <cryptopp/integer.h>

#include "tender/libs/asn/asn_decoder.h"
#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/util/base64.h"

namespace pelmo {

// Reads an element's content out of its input on demand and, in the other direction, gives an item
// octets of its own. The OID, integer and time readers take the content from readValue and
// interpret it, while streamValue copies it to a sink without holding it whole. Both find the
// content through offset and contentLength. The setters put a new MemoryInput in place, and
// setPrimitive and setObjectData also bring tag and lengths into step with it, so the same readers
// then work on the new value.
bool ASNItem::readValue(ByteString& out) const {
  out.clear();
  const unsigned total = size();
  if (contentLength >= 0) {
    // The offset test comes first because total - offset is unsigned and would wrap for an offset
    // past the end. With total 100 and offset 90, a length of 11 fails since 11 > 10.
    if (offset > total || static_cast<uint32_t>(contentLength) > total - offset) return false;
    out.resize(static_cast<std::size_t>(contentLength));
    return read(offset, out.data(), static_cast<unsigned>(contentLength)) ==
           static_cast<unsigned>(contentLength);
  }
  if (total >= 10000 || offset > total) return false;
  ByteString buffer;
  buffer.resize(total - offset);
  if (read(offset, buffer.data(), total - offset) != total - offset) return false;
  const unsigned char* p = buffer.begin();
  const unsigned char* end = buffer.end();
  try {
    while (p < end) {
      ASNTag t;
      int32_t n = 0;
      p = parseTag(t, p, end, n);
      if (n == -1) return false;
      // Segments are joined without their headers until 00 00 ends them: 04 02 41 42 04 01 43 00
      // 00 gives 41 42 43.
      if (t.identifier == 0 && n == 0) return true;
      if (static_cast<std::size_t>(n) > static_cast<std::size_t>(end - p)) return false;
      out.appendBytes(p, static_cast<std::size_t>(n));
      p += n;
    }
  } catch (const ASNException&) {
    return false;
  }
  // The octets ran out before an end mark. The segments joined so far stay in out, so callers must
  // go by the result.
  return false;
}

bool ASNItem::streamValue(PelmoOutput_C sink) const {
  if (contentLength < 0) return false;
  std::string piece;
  for (uint32_t done = 0; done < static_cast<uint32_t>(contentLength);) {
    const unsigned want = std::min<uint32_t>(static_cast<uint32_t>(contentLength) - done, 65536);
    piece.resize(want);
    const unsigned got = read(offset + done, piece.data(), want);
    if (got) writeOutput(sink, piece.data(), static_cast<int>(got));
    // What did arrive has already gone to the sink, so false can mean a truncated output.
    if (got < want) return false;
    done += got;
  }
  return true;
}

bool ASNItem::readOID(OIDVector& out) const {
  ByteString content;
  if (!readValue(content)) {
    out.clear();
    return false;
  }
  return out.decode(content.data(), static_cast<unsigned>(content.size()));
}

bool ASNItem::readInteger(CryptoPP::Integer& out) const {
  ByteString content;
  if (!readValue(content)) return false;
  // Decoded without a sign: a content of FF gives 255, not -1.
  out.Decode(content.data(), content.size(), CryptoPP::Integer::UNSIGNED);
  return true;
}

bool ASNItem::readInt(int& out) const {
  CryptoPP::Integer value;
  if (!readInteger(value)) return false;
  out = static_cast<int>(static_cast<uint32_t>(value.GetBits(0, 32)));
  return true;
}

bool ASNItem::readTime(DateTime& out) const {
  ByteString content;
  if (!readValue(content)) return false;
  // Only tag 24, GeneralizedTime, has a four-digit year; any other tag number is read with two
  // digits.
  return ASNUtil::decodeTime(out, content.begin(), content.end(), tag.number == 24);
}

bool ASNItem::streamWithHeader(PelmoOutput_C sink) const {
  tag.writeHeader(sink.context,
                  sink.functions ? reinterpret_cast<void (*)(void*, const char*, int)>(
                                       const_cast<void*>(sink.functions[0]))
                                 : nullptr,
                  contentLength);
  return streamValue(sink);
}

void ASNItem::setPrimitive(const ByteString& octets, int tagNumber) {
  setInput(PELMO_NEW MemoryInput(octets));
  offset = 0;
  tag = ASNTag::universal(tagNumber);
  contentLength = static_cast<int32_t>(octets.size());
  headerLength = tag.headerSize(contentLength);
}

void ASNItem::setOID(const OIDVector& oid) {
  ByteString content;
  oid.encode(content);
  setPrimitive(content, 6);
}

void ASNItem::setTime(const DateTime& time) {
  char text[32];
  const int n = ASNUtil::formatTime(text, time);
  ByteString content(text, static_cast<std::size_t>(n));
  content += 'Z';
  setPrimitive(content, 24);
}

bool ASNItem::setObjectData(const unsigned char* begin, const unsigned char* end) {
  try {
    ASNTag t;
    int32_t n = 0;
    // Parsed into locals, because parseTag may throw after it has changed its tag argument.
    const unsigned char* content = parseTag(t, begin, end, n);
    tag = t;
    contentLength = n;
    headerLength = static_cast<int32_t>(content - begin);
    setData(content, end, 0);
    return true;
  } catch (const ASNException&) {
    return false;
  }
}

void ASNItem::setData(const unsigned char* first, const unsigned char* last, uint32_t position) {
  setInput(PELMO_NEW MemoryInput(ByteString(first, static_cast<std::size_t>(last - first))));
  offset = position;
}

namespace ASNUtil {
int formatTime(char* buffer, const DateTime& t) {
  return std::snprintf(buffer, 32, "%.4d%.2d%.2d%.2d%.2d%.2d", t.year, t.month, t.day, t.hour, t.minute,
                       t.second);
}
}  // namespace ASNUtil

}  // namespace pelmo
