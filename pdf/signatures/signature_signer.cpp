// The certificates of a SignedData value read with a small BER walker.
#include "pdf/signatures/signature_signer.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/base/byte_string.h"
#include "core/cert/certificate.h"
#include "core/ident/suite_ids.h"
#include "pdf/signatures/signature_ranges.h"

namespace qem::pdf {

namespace {

// Walks a BER value level by level: the outer SEQUENCE, its [0], the SEQUENCE inside and that
// one's first [0], whose SEQUENCE items are decoded as certificates. ElementAt measures one
// element and Children lists what it encloses; both give offsets into the same view, so a result
// can be passed straight back in for the next level. The name comes from a certificate that issued
// none of the others, and a level of the wrong shape gives an empty string.
constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kContextZero = 0xA0;  // [0]: the explicit content, the certificates

// An element's tag, the start of its contents and its whole length (BER lengths followed).
struct Element {
  unsigned char tag = 0;
  std::size_t start = 0;
  std::size_t contents = 0;
  std::size_t end = 0;  // past its contents; for an indefinite length before 00 00
  bool ok = false;
};

Element ElementAt(std::string_view bytes, std::size_t at) {
  Element e;
  if (at + 2 > bytes.size()) return e;
  const std::size_t whole = BerElementLength(bytes.substr(at));
  if (whole == 0) return e;
  e.tag = static_cast<unsigned char>(bytes[at]);
  e.start = at;
  const unsigned char first = static_cast<unsigned char>(bytes[at + 1]);
  std::size_t header = 2;
  // With the high bit set, the low seven bits count the length bytes that follow: 30 82 01 0A has
  // a header of 2 + 2 = 4 bytes, while 0x80 adds none.
  if (first & 0x80) header += first & 0x7F;
  e.contents = at + header;
  e.end = at + whole - (first == 0x80 ? 2 : 0);
  // A tag whose low five bits are all ones continues in further bytes, which the header size above
  // does not count, so it is refused.
  e.ok = (e.tag & 0x1F) != 0x1F && e.contents <= e.end;
  return e;
}

// The elements inside a constructed element.
std::vector<Element> Children(std::string_view bytes, const Element& parent) {
  std::vector<Element> list;
  for (std::size_t at = parent.contents; at < parent.end;) {
    const Element child = ElementAt(bytes, at);
    if (!child.ok) break;
    list.push_back(child);
    // The child's length byte tells whether its closing 00 00 must be stepped over to reach the
    // next sibling.
    at = child.end + (static_cast<unsigned char>(bytes[at + 1]) == 0x80 ? 2 : 0);
  }
  return list;
}

// Two empty names do not match, so a certificate without a name is not linked to another.
bool SameBytes(const CqemString& a, const CqemString& b) {
  return a.GetLength() == b.GetLength() && a.GetLength() > 0 && std::memcmp(a.GetData(), b.GetData(), a.GetLength()) == 0;
}

}  // namespace

std::string SignerCommonName(std::string_view value) {
  const Element info = ElementAt(value, 0);
  if (!info.ok || info.tag != kSequence) return {};
  const std::vector<Element> outer = Children(value, info);
  if (outer.size() < 2 || outer[1].tag != kContextZero) return {};
  const std::vector<Element> wrapped = Children(value, outer[1]);
  if (wrapped.empty() || wrapped[0].tag != kSequence) return {};
  std::vector<std::unique_ptr<CqemCertificate>> certificates;
  for (const Element& part : Children(value, wrapped[0])) {
    if (part.tag != kContextZero) continue;
    for (const Element& item : Children(value, part)) {
      if (item.tag != kSequence) continue;
      auto certificate = std::make_unique<CqemCertificate>();
      const std::string der(value.substr(item.start, item.end - item.start));
      if (certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())) != 1 || certificate->Decode() != 1) continue;
      certificates.push_back(std::move(certificate));
    }
    break;
  }
  for (const auto& candidate : certificates) {
    bool issuer = false;
    // For a leaf issued by B and B issued by a self-issued root, B and the root are passed over
    // and the leaf remains. Self-issued certificates do not count as issued by a namesake.
    for (const auto& other : certificates)
      issuer = issuer || (other != candidate && SameBytes(candidate->m_subjectName, other->m_issuerName) &&
                          !SameBytes(other->m_subjectName, other->m_issuerName));
    if (issuer) continue;
    CqemString name;
    if (candidate->m_subject.GetNthValue(kQemIdCommonName, name, 0) == 1 && name.GetLength() > 0)
      return std::string(reinterpret_cast<const char*>(name.GetData()), name.GetLength());
  }
  return {};
}

}  // namespace qem::pdf
