// Card file reading for the card-application modules.
#include "modules/cardapp/common/card_file_reader.h"

#include <algorithm>
#include <vector>

#include "core/base/result_codes.h"

namespace {

// Selects a card file by its path and collects it with READ BINARY in small pieces. Read and
// ReadPkcs15 turn the hex path into file ids, select an application first where the path needs
// one, then send one SELECT per id; ReadSelected relies on the file already selected. The bytes
// are gathered by ReadPieces, which keeps the offset and size caps. The card's current selection
// is the state these steps share, so no other command that selects may come between them.
constexpr DWORD kPiece = 125;
// 1024 data bytes and the two status bytes.
constexpr DWORD kResponseCapacity = 1026;
constexpr BYTE kPkcs15Select[] = {0x00, 0xA4, 0x04, 0x0C, 0x0C, 0xA0, 0x00, 0x00, 0x00,
                                  0x63, 0x50, 0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};

struct Reply {
  LONG result = 0;
  std::vector<BYTE> data;  // without the status word
  BYTE sw1 = 0, sw2 = 0;
  bool Ok() const { return !CqemIsErrorCode(result) && sw1 == 0x90; }
};

Reply Send(CqemCardChannel& channel, const std::vector<BYTE>& apdu) {
  Reply reply;
  BYTE response[kResponseCapacity];
  DWORD length = sizeof response;
  reply.result = channel.Transmit(apdu.data(), static_cast<DWORD>(apdu.size()), response, &length,
                                  &reply.sw1, &reply.sw2);
  if (reply.result >= 0 && length >= 2) reply.data.assign(response, response + length - 2);
  return reply;
}

// P1 and P2 carry the offset, high byte first: 381 is sent as 01 7D. It must stay within 15 bits,
// as the top bit of P1 would make the card read a short file id there.
Reply ReadBinary(CqemCardChannel& channel, DWORD offset, DWORD le) {
  return Send(channel, {0x00, 0xB0, static_cast<BYTE>(offset >> 8), static_cast<BYTE>(offset),
                        static_cast<BYTE>(le)});
}

// "3F005015" gives the ids 3F00 and 5015. The 64-byte buffer bounds a path to 32 ids, and an odd
// byte count is refused because it would leave half an id.
bool PathIds(std::string_view path, std::vector<std::vector<BYTE>>& ids) {
  BYTE bytes[64];
  DWORD length = 0;
  if (path.empty() || !qemCardHexDecode(path, bytes, sizeof bytes, &length) || length % 2)
    return false;
  for (DWORD i = 0; i < length; i += 2) ids.push_back({bytes[i], bytes[i + 1]});
  return true;
}

bool IsMasterFile(const std::vector<BYTE>& id) { return id[0] == 0x3F && id[1] == 0x00; }

// P1 depends on the place in the path: 3F00, 5015, 4401 get 0, 1 and 2, that is the master file, a
// child directory and a file under the current one. The last id gets 2 whatever it is.
BYTE SelectP1(const std::vector<std::vector<BYTE>>& ids, std::size_t i) {
  if (i + 1 == ids.size()) return 2;
  return IsMasterFile(ids[i]) ? 0 : 1;
}

// Reads pieces from offset up to limit (0: no limit, but the caps); 6282 keeps its piece and
// ends; another status ends; an empty piece ends. pkcs15: SW2 not tested.
DWORD ReadPieces(CqemCardChannel& channel, DWORD offset, DWORD limit, bool pkcs15,
                 std::string& out) {
  // The end is exclusive: offset 0x7FF0 with limit 100 is cut to 0x8000, leaving 16 bytes to read.
  const DWORD end = limit ? std::min<DWORD>(offset + limit, CqemCardFileReader::kMaxOffset + 1)
                          : CqemCardFileReader::kMaxOffset + 1;
  while (offset < end && out.size() < CqemCardFileReader::kMaxSize) {
    // A limit of 270 from offset 0 is asked for as 125, 125 and 20 when the card answers in full.
    const DWORD le = std::min<DWORD>({kPiece, end - offset,
                                      CqemCardFileReader::kMaxSize - static_cast<DWORD>(out.size())});
    const Reply reply = ReadBinary(channel, offset, le);
    // A transmit error is passed on only while nothing has been collected; later it ends the read
    // as a success with the bytes so far.
    if (reply.result < 0) return out.empty() ? static_cast<DWORD>(reply.result) : QEM_S_OK;
    const bool more = reply.sw1 == 0x90 && (pkcs15 || reply.sw2 == 0x00);
    const bool last = reply.sw1 == 0x62 && reply.sw2 == 0x82;
    if (!more && !last) break;
    if (reply.data.empty()) break;
    const std::size_t room = CqemCardFileReader::kMaxSize - out.size();
    out.append(reinterpret_cast<const char*>(reply.data.data()),
               std::min(reply.data.size(), room));
    if (last) break;
    // Advances by what the card gave, not by what was asked, so a short answer leaves no gap.
    offset += static_cast<DWORD>(reply.data.size());
  }
  return out.empty() ? 0 : QEM_S_OK;
}

}  // namespace

DWORD CqemCardFileReader::Read(CqemCardChannel& channel, std::string_view path, DWORD offset,
                               DWORD length, std::string& out, std::string_view applicationId) {
  out.clear();
  if (!path.empty()) {
    std::vector<std::vector<BYTE>> ids;
    if (!PathIds(path, ids)) return QEM_E_INVALID_PARAMETER;
    // File ids below 3F00 need no application select, since the path itself leads there from the
    // root.
    if (!IsMasterFile(ids[0]) && !applicationId.empty()) {
      BYTE aid[16];
      DWORD aidLength = 0;
      if (!qemCardHexDecode(applicationId, aid, sizeof aid, &aidLength))
        return QEM_E_INVALID_PARAMETER;
      std::vector<BYTE> select = {0x00, 0xA4, 0x04, 0x0C, static_cast<BYTE>(aidLength)};
      select.insert(select.end(), aid, aid + aidLength);
      static_cast<void>(Send(channel, select));
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const Reply reply = Send(channel, {0x00, 0xA4, SelectP1(ids, i), 0x0C, 0x02, ids[i][0],
                                         ids[i][1]});
      if (!reply.Ok()) return reply.result < 0 ? static_cast<DWORD>(reply.result)
                                               : QEM_E_INVALID_PARAMETER;
    }
  }
  if (length) return ReadPieces(channel, offset, length, false, out);
  // These four bytes only tell the total length; ReadPieces starts again at the same offset, so
  // the result includes them.
  const Reply header = ReadBinary(channel, offset, 4);
  if (header.result < 0) return static_cast<DWORD>(header.result);
  if (header.sw1 != 0x90 || header.sw2 != 0x00 || header.data.size() != 4) return 0;
  const std::vector<BYTE>& h = header.data;
  if (h[0] != 0x30) return 0;  // 0xFF: an empty file
  DWORD total = 0;
  // The total counts the header too: 30 81 C8 gives 200 + 3 = 203, and 30 82 03 E8 gives 1000 + 4
  // = 1004. Other length forms, the short one below 128 included, count as nothing to read.
  if (h[1] == 0x81)
    total = h[2] + 3u;
  else if (h[1] == 0x82)
    total = (static_cast<DWORD>(h[2]) << 8 | h[3]) + 4u;
  else
    return 0;
  return ReadPieces(channel, offset, total, false, out);
}

DWORD CqemCardFileReader::ReadPkcs15(CqemCardChannel& channel, std::string_view path,
                                     DWORD offset, DWORD length, std::string& out) {
  out.clear();
  if (!path.empty()) {
    std::vector<std::vector<BYTE>> ids;
    if (!PathIds(path, ids)) return QEM_E_INVALID_PARAMETER;
    std::vector<BYTE> application(std::begin(kPkcs15Select), std::end(kPkcs15Select));
    if (!IsMasterFile(ids[0])) static_cast<void>(Send(channel, application));
    Reply last;
    // Only the last SELECT's reply is judged, so a refused directory on the way does not end the
    // read, unlike in Read.
    for (std::size_t i = 0; i < ids.size(); ++i)
      last = Send(channel, {0x00, 0xA4, SelectP1(ids, i), 0x00, 0x02, ids[i][0], ids[i][1], 0x00});
    if (!last.Ok()) return last.result < 0 ? static_cast<DWORD>(last.result)
                                           : QEM_E_INVALID_PARAMETER;
    return ReadPieces(channel, offset, length, true, out);
  }
  // Without a path the selected file is read from its start; offset and length play no part.
  return ReadPieces(channel, 0, 0, true, out);
}

DWORD CqemCardFileReader::ReadSelected(CqemCardChannel& channel, std::string& out) {
  out.clear();
  return ReadPieces(channel, 0, 0, false, out);
}
