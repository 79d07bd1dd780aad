// The ASN.1 item trees the signing application reads PKCS#7 and PKCS#12 content with: content
// info, enveloped, encrypted and signed data, their recipient and signer infos. The trees only
// read; what they find goes to the hooks the caller sets.
#pragma once

#include <functional>

#include "tender/libs/asn/asn_build.h"
#include "tender/libs/doc/p7_schema.h"

namespace tenmark {

using pelmo::ASNItem;
using pelmo::OIDVector;
using pelmo::ASNBuild::Item;
using pelmo::doc::Schema;

// Each hook is optional; an empty one is skipped.
struct TreeHooks {
  using ItemHook = std::function<void(const ASNItem&)>;
  ItemHook contentType;     // the OID of a ContentInfo (or the bag type of a safe bag)
  ItemHook algorithm;       // the OID of a password-based scheme (encrypted data, shrouded key)
  ItemHook salt;            // "OctetString" of that scheme's parameters
  ItemHook iterations;      // "Iter" of that scheme's parameters
  ItemHook encrypted;       // encrypted content, encrypted key of a shrouded key bag
  ItemHook data;            // the octets of a plain data content
  ItemHook certData;        // "CertData" of a certificate bag
  ItemHook recipientInfo;   // a whole RecipientInfo (element start and header)
  ItemHook issuer;          // "Name" of an IssuerAndSerialNumber
  ItemHook serial;          // "SerialNumber"
  ItemHook encryptedKey;    // "EncryptedKey" of a RecipientInfo
};

// Algorithm identifier: "Oid", then optional NULL, OCTET STRING, INTEGER "Iter" or a
// "Parameters" SEQUENCE of any of them. withHooks routes the values to the password-scheme hooks.
Item& algorithmIdentifierItem(Schema& s, const char* name, const TreeHooks& hooks, bool withHooks);

struct IssuerAndSerialNumberBuilder {
  static Item& build(Schema& s, const TreeHooks& hooks);
};
struct RecipientInfoBuilder {
  static Item& build(Schema& s, const TreeHooks& hooks);
};
struct EnvelopedDataBuilder {
  static Item& build(Schema& s, const TreeHooks& hooks);
};
struct EncryptedContentInfoBuilder {
  static Item& build(Schema& s, const TreeHooks& hooks);
};
struct EncryptedDataBuilder {
  static Item& build(Schema& s, const TreeHooks& hooks);
};
struct SignerInfoBuilder {
  static Item& build(Schema& s, const TreeHooks& hooks);
};

// ContentInfo { "ContentType", [0] EXPLICIT content chosen by the type }. The type item is
// shared by every ContentInfo of one tree, so nested content dispatches alike.
class ContentInfoBuilder {
 public:
  ContentInfoBuilder(Schema& s, const TreeHooks& hooks);
  // The type item; registerContent maps a content type to the item that reads its content
  // ([0] EXPLICIT; optional when the content may be absent, as the data of a detached signature).
  pelmo::ASNBuild::OIDEx& contentType() { return *m_type; }
  void registerContent(const char* dottedOid, Item& content, bool optional = false);
  // A new ContentInfo SEQUENCE over the shared type item.
  Item& makeContentInfo(const char* name = "ContentInfo");

 private:
  Schema& m_schema;
  pelmo::ASNBuild::OIDEx* m_type;
};

// SignedData, its ContentInfo read through the enclosing tree's registrations.
struct SignedDataBuilder {
  static Item& build(Schema& s, const TreeHooks& hooks, ContentInfoBuilder& contentInfo);
};

// The element bytes of a matched item (header included); empty for an indefinite length.
pelmo::ByteString elementOf(const ASNItem& item);
// The content octets of a matched item (indefinite contents joined by the reader).
pelmo::ByteString valueOf(const ASNItem& item);

}  // namespace tenmark
