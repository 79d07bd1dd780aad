// Job 0x5002 of the XML-signature component: a XAdES signature of a file, enveloping (the file's
// bytes in a ds:Object) or detached (a reference to the file), whose SignatureValue the caller
// makes from the canonical SignedInfo this job hands out.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/os/types.h"

namespace xmlsig_component {

// The bytes of a base64 text (blanks and line breaks skipped); empty when it does not decode.
std::string Base64Decode(const std::string& text);
// The inclusive canonical form (without comments) of the subtree at node, or of the method
// whose URI is given when libxmlsec1 knows it: true with the octets.
bool Canonical(xmlNodePtr node, std::string& out, const std::string& methodUri = {});

class SignJob {
 public:
  SignJob() = default;
  ~SignJob();
  SignJob(const SignJob&) = delete;
  SignJob& operator=(const SignJob&) = delete;

  // Before DoJob: 0x80001030 file (text), 0x80000300 digest URI, 0x80000310 signature method
  // URI, 0x80001090 format (number; bit 0 detached), 0x80000640 signer description (bytes),
  // 0x800000D0 attribute certificates and 0x80000500 to 0x80000520 (taken, not used). After it:
  // 0x80000630 the signature value's base64 text (bytes or text), 0x80000130 the time-stamp
  // token and 0x80000110 the OCSP answer (base64 texts; empty ones are accepted and add
  // nothing). Other items are taken and not used. 0x21000001, 0xE100FFFC for a value of the
  // wrong type or one that does not decode, 0xE100FFF1 for an item out of its turn.
  DWORD Set(DWORD id, const VARIANT& value);
  // Builds the document and digests its references: 0x21000001; 0xE100FFFC when the file,
  // an algorithm URI or the signer certificate is missing or unusable; 0xE100FFFF when
  // libxmlsec1 fails.
  DWORD Run();
  // 0x80000620 (after DoJob): base64 of SEQUENCE { OCTET STRING the canonical SignedInfo, one
  // OCTET STRING per reference with the octets it digests }; 0x80000630 (after the value):
  // the canonical ds:SignatureValue element, the octets a signature time stamp covers;
  // 0x80000650 (after the value): base64 of the signed document. BSTR answers.
  DWORD Get(DWORD id, VARIANT* out);

 private:
  DWORD SetValue(const std::string& base64);
  DWORD AddUnsigned(bool timeStamp, const std::string& der);

  std::string m_file, m_digestUri, m_methodUri;
  DWORD m_format = 0;
  std::string m_issuer, m_serial;  // the description's [0] and [1]
  std::vector<std::string> m_chain;  // the signer certificate first
  xmlDocPtr m_doc = nullptr;
  std::string m_toBeSigned;  // 0x80000620's DER
  std::string m_stamped;     // the canonical SignatureValue element
  bool m_built = false, m_valued = false;
};

}  // namespace xmlsig_component
