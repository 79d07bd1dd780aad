// pelmoocsp2's lookup: the built-in responder table by issuer name hash and key hash.
#include <array>
#include <cstring>
#include <list>
#include <new>
#include <vector>

#include "tender/libs/ocsp/ocsp_client.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/export.h"

namespace {

struct ResponderEntry {
  const unsigned char* issuerKeyHash;
  const unsigned char* issuerNameHash;
  const char* address;
  uint16_t port;
};

struct RowData {
  std::array<unsigned char, 20> name;
  std::array<unsigned char, 20> key;
  const char* address;
  uint16_t port;
};

// Each generated row is a RowData initializer; the last, empty row ends the list.
const RowData kRows[] = {
#include "ocsp_responders.inc"
    RowData{{}, {}, nullptr, 0}};

std::list<ResponderEntry> makeKnownResponders() {
  std::list<ResponderEntry> list;
  for (const RowData& row : kRows)
    if (row.address) list.push_back({row.key.data(), row.name.data(), row.address, row.port});
  return list;
}

const std::list<ResponderEntry> knownResponders = makeKnownResponders();

std::vector<unsigned char> bytesOf(PelmoBuffer_C buffer) {
  if (!buffer.data || buffer.length == 0) return {};
  return {buffer.data, buffer.data + buffer.length};
}

}  // namespace

PELMO_EXPORT COCSPClient* pelmo_is_ocsp_available(PelmoBuffer_C nameHash, PelmoBuffer_C keyHash) {
  try {
    const auto name = bytesOf(nameHash);
    const auto key = bytesOf(keyHash);
    if (name.size() < 20 || key.size() < 20) return nullptr;
    for (const ResponderEntry& row : knownResponders)
      if (std::memcmp(name.data(), row.issuerNameHash, 20) == 0 && std::memcmp(key.data(), row.issuerKeyHash, 20) == 0)
        return new (std::nothrow) COCSPClient(row.address, row.port);
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
  return nullptr;
}

PELMO_EXPORT void pelmo_free_ocsp(COCSPClient* client) { delete client; }

// The client's exchange as plain C, for callers that load this library at run time (pelmocs2
// does, at its first OCSP request): 1 when the request was answered, 0 otherwise.
PELMO_EXPORT int pelmo_ocsp_send_request(COCSPClient* client, PelmoBuffer_C nameHash, PelmoBuffer_C keyHash,
                                         PelmoBuffer_C serial) {
  if (!client) return 0;
  try {
    return client->SendRequest(bytesOf(nameHash), bytesOf(keyHash), bytesOf(serial)) ? 1 : 0;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return 0;
  }
}

PELMO_EXPORT void pelmo_ocsp_response(COCSPClient* client, PelmoOutput_C sink) {
  if (!client) return;
  try {
    client->GetResponseData(sink);
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
}
