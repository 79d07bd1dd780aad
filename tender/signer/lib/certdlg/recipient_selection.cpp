/*
 * Keeps certificates in a map ordered by their encoding and turns that map into DER and back. save
 * builds a schema tree with one primitive per entry and walks it into bytes. load reads through a
 * repeating schema element, collects value and flag pairs, then parses each value and adds it
 * through setSelected.
 */
#include "tender/signer/lib/certdlg/recipient_selection.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "tender/libs/asn/asn_build.h"
#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/doc/p7_schema.h"
#include "tender/libs/util/input.h"

extern "C" CertHandle pelmoParseCert(PelmoBuffer_C buffer);

namespace tenmark {

using namespace pelmo::ASNBuild;
using pelmo::ByteString;

namespace {
constexpr int kWholeCertificate = 12;
}

CertRef::CertRef(CertHandle cert) : m_cert(cert) {
  // A handle without addRef or release is accepted but not counted; its object must then outlive
  // every CertRef to it.
  if (m_cert.object && m_cert.functions && m_cert.functions->addRef) m_cert.functions->addRef(m_cert.object);
}

CertRef::~CertRef() {
  if (m_cert.object && m_cert.functions && m_cert.functions->release) m_cert.functions->release(m_cert.object);
}

ByteString CertRef::der() const {
  if (!m_cert.object || !m_cert.functions || !m_cert.functions->getBuffer) return {};
  const PelmoBuffer_C b = m_cert.functions->getBuffer(m_cert.object, kWholeCertificate);
  return ByteString(b.data, b.length);
}

bool CertRef::operator<(const CertRef& other) const {
  // Two handles with equal bytes are one key, and an encoding that is a prefix of another sorts
  // first.
  const ByteString a = der(), b = other.der();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

bool RecipientSelection::setSelected(CertHandle cert, bool selected) {
  // The lookup adds the entry even when selected is false. Clearing a set flag takes a write
  // through flag().
  uint8_t& f = flag(cert);
  if (selected) f = 1;
  return true;
}

uint8_t& RecipientSelection::flag(CertHandle cert) { return m_entries.try_emplace(CertRef(cert), 0).first->second; }

void RecipientSelection::save(ByteString& bytes) const {
  bytes.clear();
  pelmo::doc::Schema s;
  auto& root = s.make<Sequence>();
  root.named("RecipientList");
  std::vector<Item*> elements;
  for (const auto& [cert, f] : m_entries) {
    auto& element = s.make<Primitive>(f ? 1 : 0, "Certificate");
    element.value = cert.der();
    elements.push_back(&element);
  }
  if (!elements.empty()) {
    root.setFirstChild(elements.front());
    for (std::size_t i = 1; i < elements.size(); ++i) elements[i - 1]->setNext(elements[i]);
  }
  pelmo::ASNTree tree;
  // An empty result is the caller's only sign of failure, since even an empty list gives the two
  // bytes 30 00.
  if (!tryWalk(&root, tree) || !putData(tree, pelmo::byteStringSink(bytes))) bytes.clear();
}

bool RecipientSelection::load(const ByteString& bytes) {
  m_entries.clear();
  try {
    pelmo::doc::Schema s;
    auto& root = s.make<Sequence>();
    root.named("RecipientList");
    auto& element = s.make<Any>();
    element.named("Certificate").repeating();
    std::vector<std::pair<ByteString, bool>> found;
    element.onRead([&found](const pelmo::ASNItem& i) {
      ByteString value;
      // Any non-zero tag number counts as selected: 07 loads as 1 and is saved again as 01.
      if (i.readValue(value)) found.emplace_back(std::move(value), i.tag.identifier != 0);
    });
    root.setFirstChild(&element);
    pelmo::RefPtr<pelmo::MemoryInput> in(PELMO_NEW pelmo::MemoryInput(bytes));
    if (bytes.empty() || !readDocument(*in, &root, nullptr)) return false;
    // Entries are added only after the whole document was read, so cut-off input leaves none. For
    // a repeated certificate, one set flag is enough, in either order.
    for (const auto& [der, selected] : found) {
      CertHandle cert = pelmoParseCert({der.data(), static_cast<uint32_t>(der.size())});
      if (!cert.object) continue;
      const CertRef holder(cert);  // holds the fresh handle until the map has its own reference
      setSelected(cert, selected);
    }
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stdout, "RecipientSelection::load : %s\n", e.what());
    m_entries.clear();
    return false;
  }
}

}  // namespace tenmark
