// Revocation lists: the reader, the directory cache and the check of one chain link.
#pragma once

#include <ctime>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

struct RevokedEntry {
  std::string serial;  // without leading zero octets
  DateTime date{};     // UTC
  // The certificate issuer the entry names (indirect lists only): a Name DER, empty for the
  // list's own issuer.
  std::string certificateIssuer;
};

struct RevocationList {
  std::string issuer;  // Name DER
  DateTime thisUpdate{}, nextUpdate{};  // UTC; nextUpdate all zero when absent
  bool hasIssuingDistributionPoint = false;
  bool indirect = false;
  std::vector<RevokedEntry> entries;  // sorted by serial
  std::string signedPart, signature;
  OIDVector signatureAlgorithm;
};

// DER or PEM/Base64 text of an X.509 v2 CertificateList; false when it does not parse.
bool parseRevocationList(const std::string& bytes, RevocationList& out);

// The first entry for the serial that applies to the issuer and lies at or before time (UTC):
// its date, or false.
bool isRevoked(const RevocationList& list, const std::string& serial, const std::string& issuerDn, const DateTime& time,
               DateTime& date);

// The name map "map.zip" of a list directory: per list file its name, its list's issuer (Name
// DER) and the file's modification time when it was read.
struct CrlMapEntry {
  std::string file, issuer;
  std::time_t modified = 0;
};
using CrlMapLoadFn = bool (*)(const std::string& directory, std::vector<CrlMapEntry>& entries);
using CrlMapSaveFn = void (*)(const std::string& directory, const std::vector<CrlMapEntry>& entries);
// pelmocs2 installs the map's reader and writer (on the ZIP library); without them every list
// is read.
void setCrlNameMap(CrlMapLoadFn load, CrlMapSaveFn save);
// Installs the map on the ZIP library (crl_name_map.cpp).
void installCrlNameMap();

// The lists of one directory: every *.crl read once, read again when its size, modification
// time or inode changed. A file that the name map covers (same modification time) is read only
// when a check asks for its issuer; when the map does not cover every file, all are read and the
// map is written anew.
class CrlCache {
 public:
  static CrlCache& instance();
  // The directory's newest list whose issuer is the given Name and whose signature the issuer's
  // key verifies (verify answers that); null when there is none.
  template <class Verify>
  std::shared_ptr<const RevocationList> listFor(const std::string& issuerDn, Verify verify);
  const std::string& directory() const { return m_directory; }

 private:
  CrlCache();
  struct File {
    std::string path;
    long long size = -1, mtimeSec = 0, mtimeNsec = 0, inode = 0;
    std::shared_ptr<RevocationList> list;
    bool mapped = false;  // the name map gave its issuer
    std::string mappedIssuer;
  };
  void refresh(File& file);
  std::vector<std::shared_ptr<const RevocationList>> candidates(const std::string& issuerDn);
  std::string m_directory;
  std::vector<File> m_files;
};

bool namesEqualDer(const std::string& a, const std::string& b);

template <class Verify>
std::shared_ptr<const RevocationList> CrlCache::listFor(const std::string& issuerDn, Verify verify) {
  std::shared_ptr<const RevocationList> best;
  for (const auto& list : candidates(issuerDn)) {
    if (!verify(*list)) continue;
    if (!best || std::make_tuple(list->thisUpdate.year, list->thisUpdate.month, list->thisUpdate.day, list->thisUpdate.hour,
                                 list->thisUpdate.minute, list->thisUpdate.second) >
                     std::make_tuple(best->thisUpdate.year, best->thisUpdate.month, best->thisUpdate.day,
                                     best->thisUpdate.hour, best->thisUpdate.minute, best->thisUpdate.second))
      best = list;
  }
  return best;
}

}  // namespace pelmo
