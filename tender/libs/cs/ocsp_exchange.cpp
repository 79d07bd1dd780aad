// pelmocs2's OCSP exchange over the OCSP client library (pelmoocsp2), loaded from this library's
// own folder at the first question: its responder table decides whether an issuer has a
// responder, its client sends the request. Callers that never ask load neither it nor the HTTP
// and message-box layers it stands on.
#include <dlfcn.h>

#include <string>

#include "tender/libs/cs/ocsp_check.h"

namespace pelmo {
namespace {

struct OcspLibrary {
  void* (*available)(PelmoBuffer_C, PelmoBuffer_C) = nullptr;
  int (*send)(void*, PelmoBuffer_C, PelmoBuffer_C, PelmoBuffer_C) = nullptr;
  void (*response)(void*, PelmoOutput_C) = nullptr;
  void (*release)(void*) = nullptr;
  bool loaded() const { return available && send && response && release; }
};

void anchor() {}

// Never from the search path: only the copy beside this library is taken (kept until exit).
const OcspLibrary& ocspLibrary() {
  static const OcspLibrary library = [] {
    OcspLibrary l;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&anchor), &info) || !info.dli_fname) return l;
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/pelmoocsp2.so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return l;
    l.available = reinterpret_cast<decltype(l.available)>(dlsym(handle, "pelmo_is_ocsp_available"));
    l.send = reinterpret_cast<decltype(l.send)>(dlsym(handle, "pelmo_ocsp_send_request"));
    l.response = reinterpret_cast<decltype(l.response)>(dlsym(handle, "pelmo_ocsp_response"));
    l.release = reinterpret_cast<decltype(l.release)>(dlsym(handle, "pelmo_free_ocsp"));
    return l;
  }();
  return library;
}

PelmoBuffer_C bufferOf(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(s.size())};
}

void appendTo(void* context, const char* data, int length) {
  if (data && length > 0) static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}
const void* const kAppendFunctions[] = {reinterpret_cast<const void*>(&appendTo), nullptr, nullptr, nullptr};

int exchange(const std::string& issuerNameHash, const std::string& issuerKeyHash, const OcspCertId* request,
             std::string& response) {
  const OcspLibrary& library = ocspLibrary();
  if (!library.loaded()) return 0;
  void* client = library.available(bufferOf(issuerNameHash), bufferOf(issuerKeyHash));
  if (!client) return 0;
  int answer = 1;
  if (request) {
    if (library.send(client, bufferOf(request->issuerNameHash), bufferOf(request->issuerKeyHash),
                     bufferOf(request->serialNumber)))
      library.response(client, {&response, kAppendFunctions});
    else
      answer = -1;
  }
  library.release(client);
  return answer;
}

}  // namespace

void installOcspExchange() { setOcspExchange(&exchange); }

}  // namespace pelmo
