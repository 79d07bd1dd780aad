// CheckTimeStampAnswer: decoded by the core's time-stamp reader, then nonce and imprint.
#include "modules/timestamp/common/tsp_response_check.h"

#include "core/base/result_codes.h"
#include "core/timestamp/time_stamp_token.h"
#include "modules/timestamp/common/timestamp_ids.h"

namespace {

std::string_view View(const CqemString& s) {
  return {reinterpret_cast<const char*>(s.GetData()), s.GetLength()};
}

// RFC 3161 2.4.2: the TSA echoes the hash algorithm and the hashed message. The hashedMessage
// element must be the request's; the algorithm's OID must be too (parameters may differ:
// absent and NULL mean the same).
bool ImprintMatches(const CqemTimeStampInfo& info, std::string_view imprint) {
  // imprint: 30 L | 30 l 06 n <oid> [params] | 04 m <digest>
  if (imprint.size() < 4 || imprint[2] != 0x30) return false;
  const std::size_t algorithmLength = static_cast<unsigned char>(imprint[3]) + 2u;
  if (imprint.size() < 2 + algorithmLength + 2 || imprint[4] != 0x06) return false;
  const std::string_view oid = imprint.substr(4, static_cast<unsigned char>(imprint[5]) + 2u);
  const std::string_view hashed = imprint.substr(2 + algorithmLength);
  const std::string_view theirAlgorithm = View(info.hashAlgorithm);
  return View(info.hashedMessage) == hashed && theirAlgorithm.size() > 2 + oid.size() &&
         theirAlgorithm.substr(2, oid.size()) == oid;
}

}  // namespace

DWORD CheckTimeStampAnswer(std::string_view answer, std::string_view messageImprint,
                           std::string_view nonce, std::string& token) {
  token.clear();
  CqemTimeStampToken decoded;
  if (!CqemSucceeded(decoded.m_image.SetBytes(answer.data(), static_cast<DWORD>(answer.size()))))
    return kQemTspNoToken;
  if (!CqemSucceeded(decoded.Decode()) || decoded.m_bKind != CqemTimeStampToken::kTstInfo)
    return kQemTspNoToken;
  // A token over another request (a replayed or misrouted answer) is no answer to this one.
  if (View(decoded.m_tokenInfo.nonce) != nonce || !ImprintMatches(decoded.m_tokenInfo, messageImprint))
    return kQemTspNoToken;
  if (decoded.m_lPkiStatus == -1) {
    token.assign(answer);
    return kQemTspBareToken;
  }
  token.assign(View(decoded.m_tokenElement));
  return QEM_S_OK;
}
