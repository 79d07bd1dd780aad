// pelmocs2's OCSP exchange over the OCSP client library (pelmoocsp2): its responder table
// decides whether an issuer has a responder, its client sends the request.
#include <vector>

#include "tender/libs/cs/ocsp_check.h"
#include "tender/libs/ocsp/ocsp_client.h"

extern "C" COCSPClient* pelmo_is_ocsp_available(PelmoBuffer_C nameHash, PelmoBuffer_C keyHash);
extern "C" void pelmo_free_ocsp(COCSPClient* client);

namespace pelmo {
namespace {

PelmoBuffer_C bufferOf(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(s.size())};
}
std::vector<unsigned char> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

void appendTo(void* context, const char* data, int length) {
  if (data && length > 0) static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}
const void* const kAppendFunctions[] = {reinterpret_cast<const void*>(&appendTo), nullptr, nullptr, nullptr};

int exchange(const std::string& issuerNameHash, const std::string& issuerKeyHash, const OcspCertId* request,
             std::string& response) {
  COCSPClient* client = pelmo_is_ocsp_available(bufferOf(issuerNameHash), bufferOf(issuerKeyHash));
  if (!client) return 0;
  int answer = 1;
  try {
    if (request) {
      if (client->SendRequest(bytesOf(request->issuerNameHash), bytesOf(request->issuerKeyHash),
                              bytesOf(request->serialNumber)))
        client->GetResponseData({&response, kAppendFunctions});
      else
        answer = -1;
    }
  } catch (...) {
    answer = -1;
  }
  pelmo_free_ocsp(client);
  return answer;
}

[[maybe_unused]] const bool kInstalled = (setOcspExchange(&exchange), true);

}  // namespace
}  // namespace pelmo
