// The postal-service card's attribute and CA certificates.
#include "modules/validation/qemRegCert/postal_extras.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "modules/validation/qemRegCert/card_certificate_facts.h"
#include "platform/os/path.h"

namespace {

constexpr size_t kReadPiece = 125;
constexpr size_t kLastOffset = 0x7FFF;  // P1 bit 7 would name a short file id
constexpr unsigned kAttributeFiles = 6;  // C1 00 to C1 05
// The CA certificates' files: C0 08, C0 09, C0 0E, C0 0F, C5 08 to C5 0F, C2 08 to C2 0F.
constexpr unsigned kCaFiles[] = {0xC008, 0xC009, 0xC00E, 0xC00F, 0xC508, 0xC509, 0xC50A,
                                 0xC50B, 0xC50C, 0xC50D, 0xC50E, 0xC50F, 0xC208, 0xC209,
                                 0xC20A, 0xC20B, 0xC20C, 0xC20D, 0xC20E, 0xC20F};

std::string ReadCommand(size_t offset, size_t length) {
  return {'\x00', '\xB0', static_cast<char>(offset >> 8), static_cast<char>(offset & 0xFF),
          static_cast<char>(length)};
}

// The response's data when it ends with 90 00.
bool DataOf(const std::string& response, std::string& data) {
  if (response.size() < 2 || static_cast<unsigned char>(response[response.size() - 2]) != 0x90 ||
      response.back() != '\0')
    return false;
  data = response.substr(0, response.size() - 2);
  return true;
}

std::string FileIdHex(unsigned fid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(fid >> shift) & 15]);
  return out;
}

// SELECT of the EF under the current DF, then its DER object; empty when either fails.
std::string ReadFile(CqemRegCertCard& card, unsigned fid, std::string& selectHex) {
  const std::string select = {'\x00', '\xA4', '\x02', '\x0C', '\x02', static_cast<char>(fid >> 8),
                              static_cast<char>(fid & 0xFF)};
  selectHex = "00A4020C02" + FileIdHex(fid);
  std::string response, object;
  if (!card.Transmit(select, response) || response.size() < 2 ||
      static_cast<unsigned char>(response[response.size() - 2]) != 0x90)
    return {};
  if (!CqemReadDerObject(card, object)) return {};
  return object;
}

// Written anew: a reader never sees half a file, and a failed write leaves none.
void WriteAnew(const std::filesystem::path& target, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
      out.close();
      std::filesystem::remove(temporary, ec);
      return;
    }
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) std::filesystem::remove(temporary, ec);
}

// The card identifier as one file-name part: separators and the characters Windows refuses
// become "_".
std::string FileNamePart(std::string text) {
  for (char& c : text)
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|' || static_cast<unsigned char>(c) < 0x20)
      c = '_';
  return text;
}

}  // namespace

bool CqemReadDerObject(CqemRegCertCard& card, std::string& out) {
  out.clear();
  std::string response, head;
  if (!card.Transmit(ReadCommand(0, 4), response) || !DataOf(response, head) || head.size() != 4)
    return false;
  const auto byte = [&head](size_t i) { return static_cast<unsigned char>(head[i]); };
  if (byte(0) == 0xFF) return true;
  if (byte(0) != 0x30) return false;
  size_t total;
  if (byte(1) == 0x81)
    total = byte(2) + 3u;
  else if (byte(1) == 0x82)
    total = (byte(2) * 256u + byte(3)) + 4u;
  else if (byte(1) < 0x80)
    total = byte(1) + 2u;
  else
    return false;
  if (total - 1 > kLastOffset) return false;
  std::string object;
  while (object.size() < total) {
    const size_t piece = std::min(kReadPiece, total - object.size());
    std::string data;
    if (!card.Transmit(ReadCommand(object.size(), piece), response) || !DataOf(response, data) ||
        data.empty())
      return false;
    object += data.substr(0, std::min(data.size(), total - object.size()));
  }
  out = std::move(object);
  return true;
}

std::string CqemAttributeFolder(const std::string& option) {
  std::string folder = option;
  if (folder.empty()) {
    char documents[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, documents)) ||
        !documents[0])
      return {};
    folder = (std::filesystem::path(documents) / "AttributeCertificates").string();
  }
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

std::vector<CqemExtraCertificate> CqemReadPostalExtras(CqemRegCertCard& card,
                                                       const std::string& cardId,
                                                       const std::string& attributeFolder,
                                                       const std::vector<std::string>& known) {
  std::vector<CqemExtraCertificate> found;
  const auto take = [&](std::string der, std::string select) {
    if (!CqemCardCertificateFacts::Of(der).parsed) return;
    const auto same = [&der](const std::string& other) { return other == der; };
    if (std::any_of(known.begin(), known.end(), same) ||
        std::any_of(found.begin(), found.end(),
                    [&der](const CqemExtraCertificate& extra) { return extra.der == der; }))
      return;
    found.push_back({std::move(der), std::move(select)});
  };
  std::error_code ec;
  if (!attributeFolder.empty()) std::filesystem::create_directories(attributeFolder, ec);
  for (unsigned i = 0; i < kAttributeFiles; ++i) {
    const unsigned fid = 0xC100 + i;
    std::string select;
    std::string object = ReadFile(card, fid, select);
    if (object.empty()) continue;
    if (!attributeFolder.empty())
      WriteAnew(std::filesystem::path(attributeFolder) /
                    ("attr" + FileNamePart(cardId) + FileIdHex(fid) + ".cer"),
                object);
    take(std::move(object), std::move(select));
  }
  for (unsigned fid : kCaFiles) {
    std::string select;
    std::string object = ReadFile(card, fid, select);
    if (!object.empty()) take(std::move(object), std::move(select));
  }
  return found;
}
