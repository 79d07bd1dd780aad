// A second process for the store tests: adds a certificate to a user store, lists one, or
// rewrites one until it is killed.
//   certstore_peer add <store> <der file> <friendly name>
//   certstore_peer list <store>        prints "<simple display name>|<friendly name>" per line
//   certstore_peer churn <store> <der file> <length> <ready file>
//                                      creates the ready file, then adds the certificate and
//                                      sets its friendly name (length digits of the round)
//                                      again and again
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/certstore/cert_store.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"

namespace {

std::string FriendlyName(PCCERT_CONTEXT context) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size))
    return "";
  std::u16string wide(size / 2, u'\0');
  CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, wide.data(), &size);
  while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
  return platform::Utf16ToUtf8(wide);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  HCERTSTORE store = CertOpenSystemStoreA(0, argv[2]);
  if (!store) return 3;
  int rc = 0;
  if (command == "add" && argc == 5) {
    std::ifstream in(argv[3], std::ios::binary);
    const std::vector<BYTE> der((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    PCCERT_CONTEXT context = nullptr;
    if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                          static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, &context))
      return 4;
    const std::u16string name = platform::Utf8ToUtf16(argv[4]);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>((name.size() + 1) * 2),
                         reinterpret_cast<BYTE*>(const_cast<char16_t*>(name.c_str()))};
    if (!CertSetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob)) rc = 5;
    CertFreeCertificateContext(context);
  } else if (command == "churn" && argc == 6) {
    std::ifstream in(argv[3], std::ios::binary);
    const std::vector<BYTE> der((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    const std::size_t length = std::stoul(argv[4]);
    if (!std::ofstream(argv[5])) return 6;
    for (unsigned round = 1;; ++round) {
      PCCERT_CONTEXT context = nullptr;
      if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                            static_cast<DWORD>(der.size()),
                                            CERT_STORE_ADD_REPLACE_EXISTING, &context))
        return 4;
      const std::u16string name(length, static_cast<char16_t>(u'0' + round % 10));
      CRYPT_DATA_BLOB blob{static_cast<DWORD>((name.size() + 1) * 2),
                           reinterpret_cast<BYTE*>(const_cast<char16_t*>(name.c_str()))};
      const BOOL set =
          CertSetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob);
      CertFreeCertificateContext(context);
      if (!set) return 5;
    }
  } else if (command == "list") {
    PCCERT_CONTEXT context = nullptr;
    while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
      char name[256];
      CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
      std::printf("%s|%s\n", name, FriendlyName(context).c_str());
    }
  } else {
    rc = 2;
  }
  CertCloseStore(store, 0);
  return rc;
}
