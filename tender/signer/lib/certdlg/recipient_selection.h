// The certificates a bid is encrypted for, each with its selection flag, and the byte form of
// the package entry "signature/recipient.dat": a SEQUENCE of one element per certificate whose
// tag byte is the flag (0x00 or 0x01) and whose value is the certificate's DER.
#pragma once

#include <cstdint>
#include <map>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"

namespace tenmark {

// A certificate handle held with its own reference; ordered by the whole DER encoding.
class CertRef {
 public:
  explicit CertRef(CertHandle cert);
  CertRef(const CertRef& other) : CertRef(other.m_cert) {}
  CertRef& operator=(const CertRef&) = delete;
  ~CertRef();
  CertHandle handle() const { return m_cert; }
  pelmo::ByteString der() const;
  bool operator<(const CertRef& other) const;

 private:
  CertHandle m_cert;
};

class RecipientSelection {
 public:
  // Adds the certificate when absent; a flag of 1 stays 1. Always true.
  bool setSelected(CertHandle cert, bool selected);
  // The certificate's flag, adding it with 0 when absent.
  uint8_t& flag(CertHandle cert);
  void save(pelmo::ByteString& bytes) const;
  // Clears the map, then reads the bytes; false (map empty) when they are no SEQUENCE.
  // Elements whose value is no certificate are skipped.
  bool load(const pelmo::ByteString& bytes);
  const std::map<CertRef, uint8_t>& entries() const { return m_entries; }

 private:
  std::map<CertRef, uint8_t> m_entries;
};

}  // namespace tenmark
