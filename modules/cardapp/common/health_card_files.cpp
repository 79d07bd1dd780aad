// ATR rank and the paged short-file reader of the health card applications.
#include "modules/cardapp/common/health_card_files.h"

namespace qem::cardapp {
namespace {

constexpr BYTE kLastPage = 0x7F;
constexpr std::size_t kMaxBytes = 64 * 1024;

// One READ BINARY; the data without the status word; false when the exchange failed.
bool ReadPage(CqemCardChannel& channel, BYTE p1, std::string& data, WORD& sw) {
  const BYTE apdu[] = {0x00, 0xB0, p1, 0x00, 0x00};
  BYTE response[258];
  DWORD size = sizeof response;
  BYTE sw1 = 0, sw2 = 0;
  if (channel.Transmit(apdu, sizeof apdu, response, &size, &sw1, &sw2) < 0 || size < 2)
    return false;
  data.assign(reinterpret_cast<const char*>(response), size - 2);
  sw = static_cast<WORD>(sw1 << 8 | sw2);
  return true;
}

}  // namespace

LONG AtrRank(std::string_view atr, const char* const* table, std::size_t count) {
  if (atr.empty()) return -2;
  for (std::size_t i = 0; i < count; ++i) {
    BYTE bytes[64];
    DWORD length = 0;
    if (qemCardHexDecode(table[i], bytes, sizeof bytes, &length) && length == atr.size() &&
        atr.compare(0, atr.size(), reinterpret_cast<const char*>(bytes), length) == 0)
      return static_cast<LONG>(i + 1);
  }
  return -1;
}

bool ReadShortFilePages(CqemCardChannel& channel, BYTE shortId, std::string& out) {
  out.clear();
  std::string page;
  WORD sw = 0;
  if (!ReadPage(channel, static_cast<BYTE>(0x80 | (shortId & 0x1F)), page, sw) || sw != 0x9000)
    return false;
  out = page;
  for (BYTE p1 = 1; page.size() == 256 && p1 <= kLastPage && out.size() < kMaxBytes; ++p1) {
    if (!ReadPage(channel, p1, page, sw)) break;
    if (sw == 0x9000) out += page;
  }
  if (out.size() > kMaxBytes) out.resize(kMaxBytes);
  return true;
}

std::string FirstDerElement(const std::string& bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 2) return bytes;
  std::size_t length = byte(1), head = 2;
  if (length & 0x80) {
    const std::size_t n = length & 0x7F;
    if (n == 0 || n > 3 || bytes.size() < 2 + n) return bytes;
    length = 0;
    for (std::size_t i = 0; i < n; ++i) length = length << 8 | byte(2 + i);
    head += n;
  }
  return head + length <= bytes.size() ? bytes.substr(0, head + length) : bytes;
}

}  // namespace qem::cardapp
