// The namespace table of the service-entry-sheet contexts.
#include "tender/signer/service/lerf_namespaces.h"

#include "stdsoap2.h"

// gSOAP's runtime names a default table `namespaces` that every program defines once. Each
// context here gets lerfNamespaces() explicitly, so this empty one only satisfies the runtime
// and gives way to any other part of a program that defines its own.
__attribute__((weak, visibility("default"))) SOAP_NMAC struct Namespace namespaces[] = {{nullptr, nullptr, nullptr, nullptr}};

namespace tenmark {

const Namespace* lerfNamespaces() {
  static const Namespace table[] = {
      {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
      {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
      {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
      {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
      {"lerf", LERF_NAMESPACE_URI, nullptr, nullptr},
      {"ns", LERF_NAMESPACE_URI ":faults", nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr}};
  return table;
}

}  // namespace tenmark
