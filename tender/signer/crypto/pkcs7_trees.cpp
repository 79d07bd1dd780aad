/*
 * Builds the trees that describe PKCS#7 structures to the ASN.1 reader. Each builder makes its
 * items in the caller's Schema, links them in the order of the encoding, attaches the hooks and
 * returns the root for a larger tree to embed. Nothing is read here: the hooks run later, when a
 * document is matched against the finished tree. ContentInfoBuilder ties the content types
 * together through one type item, which lets signed data contain registered content again.
 */
#include "tender/signer/crypto/pkcs7_trees.h"

namespace tenmark {

using namespace pelmo::ASNBuild;
using pelmo::ASNTag;
using pelmo::ByteString;

namespace {

// An empty hook is not attached, since calling an empty std::function throws. The hook is copied,
// so the TreeHooks may go before the read, but whatever the hook itself refers to must still exist
// then.
void hookTo(Item& item, const TreeHooks::ItemHook& hook) {
  if (hook) item.onRead([hook](const ASNItem& i) { hook(i); });
}

Sequence& sequence(Schema& s, const char* name) { return s.make<Sequence>(ASNTag::universal(16), name); }
// A SET is read by the same Sequence class, only with tag 17 instead of 16.
Sequence& set(Schema& s, const char* name) { return s.make<Sequence>(ASNTag::universal(17), name); }

// X.509 Name: SEQUENCE OF "NameEntry" (SET OF "Sequence" { "OID", "String" any tag }).
Item& nameItem(Schema& s, const TreeHooks& hooks) {
  auto& name = sequence(s, "Name");
  auto& entry = set(s, "NameEntry");
  entry.repeating();
  auto& pair = sequence(s, "Sequence");
  pair.repeating();
  auto& oid = s.make<OID>();
  oid.named("OID");
  auto& value = s.make<Any>();
  value.named("String");
  pair.children({&oid, &value});
  entry.setFirstChild(&pair);
  name.setFirstChild(&entry);
  // Attached to the outer sequence, so the hook receives the Name as a whole and not its entries.
  hookTo(name, hooks.issuer);
  return name;
}

}  // namespace

// Example: the header 30 82 01 0A has 4 bytes and announces 266, so 270 are returned. A short read
// gives an empty string, never a partial element.
ByteString elementOf(const ASNItem& item) {
  ByteString out;
  if (item.contentLength < 0) return out;
  out.resize(static_cast<std::size_t>(item.headerLength) + static_cast<std::size_t>(item.contentLength));
  if (item.read(item.elementStart, out.data(), static_cast<unsigned>(out.size())) != out.size()) out.clear();
  return out;
}

// A failed read also gives an empty string, so callers cannot tell it from empty content.
ByteString valueOf(const ASNItem& item) {
  ByteString out;
  if (!item.readValue(out)) out.clear();
  return out;
}

// The NULL, octet and integer items serve both as direct parameters and inside "Parameters", so
// one set of hooks covers both forms. Example: a sequence of an octet string and the integer 2048
// takes the "Parameters" branch; the repeating inner choice then reports the salt and the count.
Item& algorithmIdentifierItem(Schema& s, const char* name, const TreeHooks& hooks, bool withHooks) {
  auto& seq = sequence(s, name);
  auto& oid = s.make<OID>();
  oid.named("Oid");
  auto& null = s.make<Null>();
  auto& octets = s.make<OctetString>();
  auto& iter = s.make<Integer>();
  iter.named("Iter");
  if (withHooks) {
    hookTo(oid, hooks.algorithm);
    hookTo(octets, hooks.salt);
    hookTo(iter, hooks.iterations);
  }
  auto& inner = s.make<Choice>();
  inner.add(&null);
  inner.add(&octets);
  inner.add(&iter);
  inner.repeating();
  auto& parameters = sequence(s, "Parameters");
  parameters.setFirstChild(&inner);
  auto& choice = s.make<Choice>();
  choice.add(&null);
  choice.add(&octets);
  choice.add(&iter);
  choice.add(&parameters);
  choice.optional();
  seq.children({&oid, &choice});
  return seq;
}

Item& IssuerAndSerialNumberBuilder::build(Schema& s, const TreeHooks& hooks) {
  auto& root = sequence(s, "IssuerAndSerialNumber");
  auto& serial = s.make<Integer>();
  serial.named("SerialNumber");
  hookTo(serial, hooks.serial);
  root.children({&nameItem(s, hooks), &serial});
  return root;
}

Item& RecipientInfoBuilder::build(Schema& s, const TreeHooks& hooks) {
  auto& root = sequence(s, "RecipientInfo");
  hookTo(root, hooks.recipientInfo);
  auto& version = s.make<Integer>();
  version.named("Version");
  auto& key = s.make<OctetString>();
  key.named("EncryptedKey");
  hookTo(key, hooks.encryptedKey);
  // No password hooks here: with true, the recipient's algorithm would reach hooks.algorithm,
  // which SafeTree writes into its newest record.
  root.children({&version, &IssuerAndSerialNumberBuilder::build(s, hooks),
                 &algorithmIdentifierItem(s, "keyEncryptionAlgorithmIdenttifier", hooks, false), &key});
  return root;
}

Item& EncryptedContentInfoBuilder::build(Schema& s, const TreeHooks& hooks) {
  // Gives only the algorithm identifier; EnvelopedDataBuilder puts the content type before it and
  // the data after it.
  return algorithmIdentifierItem(s, "ContentEncryptionAlgorithmIdentifier", hooks, false);
}

Item& EnvelopedDataBuilder::build(Schema& s, const TreeHooks& hooks) {
  auto& root = sequence(s, "EnvelopedData");
  auto& version = s.make<Integer>();
  version.named("Version");
  auto& recipients = set(s, "RecipientInfos");
  recipients.checked(false);
  auto& recipient = RecipientInfoBuilder::build(s, hooks);
  recipient.repeating();
  recipients.setFirstChild(&recipient);
  auto& content = sequence(s, "EncrypedContent");
  auto& type = s.make<OID>();
  type.named("OID");
  auto& data = s.make<Primitive>(4, "Data", false);
  data.optional();
  content.children({&type, &EncryptedContentInfoBuilder::build(s, hooks), &data});
  root.children({&version, &recipients, &content});
  return root;
}

// Algorithm, salt and count are reported before the encrypted octets, all for the same content.
Item& EncryptedDataBuilder::build(Schema& s, const TreeHooks& hooks) {
  auto& root = sequence(s, "EncryptedData");
  auto& version = s.make<Integer>();
  version.named("Version");
  auto& content = s.make<Sequence>();
  auto& type = s.make<OID>();
  type.named("OID");
  auto& data = s.make<Primitive>(4, nullptr, false);
  // When the octets are absent their hook does not run; SafeTree's record then stays empty and
  // P12File::decrypt fails on it.
  data.optional();
  hookTo(data, hooks.encrypted);
  content.children({&type, &algorithmIdentifierItem(s, "AlgorithmIdentifier", hooks, true), &data});
  root.children({&version, &content});
  return root;
}

ContentInfoBuilder::ContentInfoBuilder(Schema& s, const TreeHooks& hooks) : m_schema(s) {
  m_type = &s.make<OIDEx>();
  m_type->named("ContentType");
  OIDEx* type = m_type;
  TreeHooks::ItemHook hook = hooks.contentType;
  // Captures the item and a copy of the hook, not this, so the builder may be destroyed before the
  // read, as SafeTree's is. Clearing the value on failure keeps the type of an earlier ContentInfo
  // from choosing the content.
  m_type->onRead([type, hook](const ASNItem& i) {
    if (!i.readOID(type->value)) type->value.clear();
    if (hook) hook(i);
  });
}

// The mapping goes into the shared type item, so it also holds for ContentInfos made earlier:
// SafeTree builds signed data first and registers plain data after it.
void ContentInfoBuilder::registerContent(const char* dottedOid, Item& content, bool optional) {
  auto& wrapper = m_schema.make<Explicit>(&content, 0);
  wrapper.optional(optional);
  m_type->map(OIDVector::fromDotted(dottedOid), &wrapper);
}

Item& ContentInfoBuilder::makeContentInfo(const char* name) {
  auto& info = sequence(m_schema, name);
  // Only the type is linked; the content item comes from the type's map during the read.
  info.setFirstChild(m_type);
  return info;
}

Item& SignerInfoBuilder::build(Schema& s, const TreeHooks& hooks) {
  // With empty hooks, a signer's issuer and serial number are not reported as if they were a
  // recipient's.
  TreeHooks none;
  auto& root = sequence(s, "SignerInfo");
  auto& version = s.make<Integer>();
  version.named("Version");
  auto& issuerAndSerial = IssuerAndSerialNumberBuilder::build(s, none);
  // Attributes: [0] IMPLICIT, or [2] EXPLICIT as some signers write them.
  auto& attributeSet = s.make<Sequence>(ASNTag(0, 0xA0), "AttributeSet");
  auto& attribute = sequence(s, "Sequence");
  attribute.repeating();
  auto& type = s.make<OID>();
  auto& values = set(s, "Set");
  auto& value = s.make<Any>();
  value.named("Data");
  values.setFirstChild(&value);
  attribute.children({&type, &values});
  attributeSet.setFirstChild(&attribute);
  // Wraps the same set item as the other alternative, so both spellings are read by one
  // description.
  auto& explicitSet = s.make<Explicit>(&attributeSet, 2);
  auto& attributes = s.make<Choice>();
  attributes.add(&attributeSet);
  attributes.add(&explicitSet);
  attributes.optional();
  auto& digest = s.make<Primitive>(4, "EncryptedDigest", false);
  root.children({&version, &issuerAndSerial, &algorithmIdentifierItem(s, "DigestAlgorithmIdenfier", none, false),
                 &attributes, &algorithmIdentifierItem(s, "EncryptionAlgorithmIdentifier", none, false), &digest});
  return root;
}

// The caller's hooks run here only through contentInfo, whose items already carry them; digests
// and signers are matched without reporting. As the type item is shared, the inner content may be
// any registered type, signed data included.
Item& SignedDataBuilder::build(Schema& s, const TreeHooks& hooks, ContentInfoBuilder& contentInfo) {
  TreeHooks none;
  auto& root = sequence(s, "SignedData");
  auto& version = s.make<Integer>();
  version.named("Version");
  auto& digests = set(s, "DigestAlgorithmIdentifiers");
  auto& digest = algorithmIdentifierItem(s, "DigestAlgorithmIdentifier", none, false);
  digest.repeating();
  digests.setFirstChild(&digest);
  auto& certificates = s.make<Sequence>(ASNTag(0, 0xA0), "ExtendedCertificatesAndCertificates");
  certificates.optional();
  auto& certificate = s.make<Sequence>(ASNTag::universal(16), "Certificate");
  certificate.repeating();
  // Taken whole: its inside is not walked against a tree.
  certificate.onRead([](const ASNItem&) { return pelmo::RefPtr<Item>(); });
  certificates.setFirstChild(&certificate);
  auto& signers = set(s, "SignerInfos");
  auto& signer = SignerInfoBuilder::build(s, none);
  signer.repeating();
  signers.setFirstChild(&signer);
  root.children({&version, &digests, &contentInfo.makeContentInfo(), &certificates, &signers});
  (void)hooks;
  return root;
}

}  // namespace tenmark
