// CqemPkcs15QueryWalker: the walk over the kernel's PKCS#15 view (the query job) that qem2ds1
// and qem2dd1 share: at most 16 objects of each list, every value read afresh for its own
// object (an unanswered text is empty, an unanswered number -1), the private key of a
// certificate found by the certificate's identifier. What each module registers is its policy.
//
// Edges: a failed selection ends its list; a certificate whose value does not parse, or whose
// token job cannot be opened, is skipped. The trusted and useful certificates become
// certificate-only tokens.
#pragma once

#include <string>

#include "core/cert/certificate.h"
#include "modules/cardapp/common/card_registrar.h"
#include "platform/os/types.h"

// One authentication object of the view.
struct CqemPkcs15Pin {
  std::string label, unblockId, id, reference, path;
  LONG type = -1, minLength = -1, storedLength = -1, maxLength = -1, padChar = -1;
};

// One certificate of the certificate list, with its private key when the view has one.
struct CqemPkcs15Certificate {
  std::string value;  // Base64 text as the query gave it
  CqemCertificate certificate;
  std::string id, path;
  bool hasKey = false;        // a private key of the certificate's identifier was selected
  std::string keyReference, keyAuthId;
  bool hasAuthObject = false;  // the key's authentication object was selected
  CqemPkcs15Pin auth;          // its label, reference, stored and maximum length
};

class CqemPkcs15Policy {
 public:
  virtual ~CqemPkcs15Policy() = default;
  // Registers the PIN entry of the object (the policy opens the job).
  virtual void Pin(const CqemCardRegistrar& registrar, const CqemPkcs15Pin& pin) = 0;
  // Sets the key data of a certificate's token job; the walker has set the certificate and
  // commits the job afterwards.
  virtual void Key(const CqemCardEntryJob& token, const CqemPkcs15Certificate& certificate) = 0;
};

class CqemPkcs15QueryWalker {
 public:
  static constexpr LONG kListLimit = 16;

  // The authentication objects, the certificates with their keys, then the trusted and the
  // useful certificates, over the query job.
  static void Walk(const CqemCardRegistrar& registrar, const CqemCardEntryJob& query,
                   CqemPkcs15Policy& policy);
  // Whether the Base64 text decodes to bytes that parse as a certificate.
  static bool ParsesAsCertificate(const std::string& base64, CqemCertificate& certificate);
  // Any of the mask's first-byte KeyUsage bits (a certificate without the extension that is
  // not version 3 has them all).
  static bool Uses(const CqemCertificate& certificate, WORD mask);
  // Whether the text ends with the suffix, ignoring letter case.
  static bool EndsWithNoCase(const std::string& text, const char* suffix);
  static bool StartsWithNoCase(const std::string& text, const char* prefix);
  // The kernel's built-in reference id of a local DS PIN: "130_8_0" for a reference ending in
  // 82, "131_8_0" for one ending in 83, else null (the item is not written).
  static const char* DsPinReferenceId(const std::string& reference);
};
