// Feature answers and the part 10 PIN structures.
#include "modules/token/pin_structures.h"

#include <algorithm>
#include <cstdlib>

#include "platform/os/text.h"

namespace {

constexpr std::size_t kMaxCardCommand = 64;

bool Has(const std::vector<CqemReaderFeature>& features, BYTE tag) {
  return std::any_of(features.begin(), features.end(),
                     [tag](const CqemReaderFeature& f) { return f.tag == tag; });
}

// The value of the reader command's last data object when its tag is 0x52; false otherwise.
bool CommandObject(const std::string& command, std::string& value) {
  if (command.size() < 5) return false;
  bool found = false;
  for (std::size_t at = 5; at + 2 <= command.size();) {
    const BYTE tag = static_cast<BYTE>(command[at]);
    const std::size_t length = static_cast<BYTE>(command[at + 1]);
    if (at + 2 + length > command.size()) return false;
    found = tag == 0x52;
    if (found) value = command.substr(at + 2, length);
    at += 2 + length;
  }
  return found;
}

BYTE FormatString(BYTE control) {
  switch (control) {
    case 0: return 0x81;
    case 1: return 0x82;
    case 2: return 0x89;
    default: return 0x00;
  }
}

void Put16(std::string& s, std::size_t at, unsigned value) {
  s[at] = static_cast<char>(value & 0xFF);
  s[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string& s, std::size_t at, std::size_t value) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<CqemReaderFeature> CqemParseFeatures(const std::string& answer) {
  std::vector<CqemReaderFeature> features;
  for (std::size_t at = 0; at + 2 <= answer.size();) {
    const BYTE tag = static_cast<BYTE>(answer[at]);
    const std::size_t length = static_cast<BYTE>(answer[at + 1]);
    if (at + 2 + length > answer.size()) break;
    if (length == 4) {
      DWORD code = 0;
      for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<BYTE>(answer[at + 2 + i]);
      features.push_back({tag, code});
    }
    at += 2 + length;
  }
  return features;
}

DWORD CqemFeatureCode(const std::vector<CqemReaderFeature>& features, BYTE tag) {
  for (const CqemReaderFeature& feature : features)
    if (feature.tag == tag) return feature.code;
  return 0;
}

CqemPinKinds CqemPinKindsOf(const std::vector<CqemReaderFeature>& features) {
  CqemPinKinds kinds;
  if (Has(features, 1) && Has(features, 2) && Has(features, 5)) kinds.verify = 1;
  else if (Has(features, 6)) kinds.verify = 6;
  else if (Has(features, 8)) kinds.verify = 8;
  if (Has(features, 3) && Has(features, 4) && Has(features, 5)) kinds.modify = 3;
  else if (Has(features, 7)) kinds.modify = 7;
  else if (Has(features, 8)) kinds.modify = 8;
  return kinds;
}

std::string CqemPinVerifyStructure(const std::string& readerCommand) {
  std::string value;
  if (!CommandObject(readerCommand, value) || value.size() < 2) return {};
  const BYTE control = static_cast<BYTE>(value[0]);
  std::string card = value.substr(2);
  if (control == 2) card += std::string("\x08\x20\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9);
  // A bare header (BCD or ASCII PIN) gets its Lc and the 8-byte PIN field the structure's PIN
  // block string names: the pad inserts the PIN there and a card command without them is refused.
  else if (value.size() == 6) card += std::string("\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9);
  if (card.size() > kMaxCardCommand) return {};
  std::string s(19, '\0');
  s[0] = 0x15;
  s[1] = 0x05;
  s[2] = static_cast<char>(FormatString(control));
  unsigned extra = 0;
  if (control == 2) {
    s[3] = 0x47;
    s[4] = 0x04;
    extra = 0x040C;
  }
  if (value.size() > 6) {
    extra = 0x0408;
    s[3] = value[6];
    s[4] = 0x00;
  } else if (value.size() == 6 && control != 2) {
    extra = 0x0408;
    s[3] = 0x08;
    s[4] = 0x00;
  }
  Put16(s, 5, extra);
  s[7] = 0x02;
  s[8] = static_cast<char>(0xFF);
  Put16(s, 9, 0x0409);
  Put32(s, 15, card.size());
  return s + card;
}

std::string CqemPinModifyStructure(const std::string& readerCommand, const std::string& reader) {
  std::string value;
  if (!CommandObject(readerCommand, value) || value.size() < 3) return {};
  const BYTE control = static_cast<BYTE>(value[0]);
  std::string card = value.substr(3);
  if (control == 2)
    card += std::string(
        "\x10\x20\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x20\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 17);
  // A bare header (BCD or ASCII PINs) gets Lc 10 and two 8-byte PIN fields of FF, as the
  // verification gets one: the pad puts the current PIN into the first and the new one into the
  // second (offsets 0 and 8 below); without them it refuses the card command.
  else if (value.size() == 7) card.append(1, '\x10').append(16, '\xFF');
  if (card.size() > kMaxCardCommand) return {};
  std::string s(24, '\0');
  s[0] = 0x15;
  s[1] = 0x05;
  s[2] = static_cast<char>(FormatString(control));
  unsigned extra = 0;
  if (control == 2) {
    const bool kobil = reader.size() >= 6 && platform::EqualsNoCase(reader.substr(0, 6), "KOBIL ");
    s[3] = 0x47;
    s[4] = 0x04;
    s[5] = kobil ? 1 : 0;
    s[6] = kobil ? 9 : 8;
    extra = 0x040C;
  }
  if (value.size() > 7) {
    extra = 0x0408;
    s[5] = 0;
    s[6] = static_cast<char>(static_cast<BYTE>(value[2]) - static_cast<BYTE>(value[1]));
    s[3] = 0x08;
    s[4] = 0x00;
  } else if (value.size() == 7 && control != 2) {
    extra = 0x0408;
    s[5] = 0;
    s[6] = 8;  // the second field: two PINs at one offset would overwrite each other
    s[3] = 0x08;
    s[4] = 0x00;
  }
  Put16(s, 7, extra);
  s[9] = 0x03;
  s[10] = 0x02;
  s[11] = 0x03;
  Put16(s, 12, 0x0409);
  s[14] = 0x00;
  s[15] = 0x01;
  s[16] = 0x02;
  Put32(s, 20, card.size());
  return s + card;
}

namespace {

// Two characters a byte, no separators; a text shorter than two characters holds no bytes.
std::string HexBytes(const std::string& text) {
  std::string bytes;
  for (std::size_t at = 0; at + 2 <= text.size(); at += 2) {
    char* end = nullptr;
    const std::string two = text.substr(at, 2);
    const unsigned long value = std::strtoul(two.c_str(), &end, 16);
    if (end != two.c_str() + 2) break;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

}  // namespace

bool CqemAtrIgnored(const std::string& atr, const std::string& list,
                    const std::function<std::string(const std::string& key)>& value) {
  if (atr.size() > 36 || list.empty()) return false;
  bool matched = false;
  for (std::size_t at = 0;;) {
    const std::size_t end = list.find(';', at);
    const std::string entry = list.substr(at, end == std::string::npos ? end : end - at);
    const std::string expected = HexBytes(value(entry + "_ATR"));
    const std::string mask = HexBytes(value(entry + "_MSK"));
    if (expected.size() >= atr.size() && mask.size() >= atr.size()) {
      bool equal = true;
      for (std::size_t i = 0; i < atr.size() && equal; ++i)
        equal = (static_cast<BYTE>(atr[i]) & static_cast<BYTE>(mask[i])) ==
                static_cast<BYTE>(expected[i]);
      matched = matched || equal;
    }
    if (end == std::string::npos) return matched;
    at = end + 1;
  }
}
