/*
 * Reads DER revocation lists, keeps the lists of one directory in memory and looks serials up in
 * them. parseRevocationList walks the list with elementAt, which bounds each element by its
 * parent, and leaves the entries sorted for the binary search in isRevoked. CrlCache notes the
 * directory's files once, when it is built, and refresh parses a file again when its stamp has
 * changed. An optional name map, set through setCrlNameMap before the cache is first used, lets
 * candidates pass over files of other issuers unread.
 */
#include "tender/libs/cs/crl_check.h"

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/os/file_stamp.h"
#include "tender/libs/asn/asn_decoder.h"
#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/asn/asn_tag.h"
#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/cs/cert_manager.h"
#include "tender/libs/cs/cert_parser.h"
#include "tender/libs/util/base64.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/date_time.h"

namespace pelmo {
namespace {

// The pointers lead into the buffer being read and own nothing, so that buffer must outlive the
// Element. bytes() copies the element with its header, value() without it.
struct Element {
  ASNTag tag;
  const unsigned char* begin = nullptr;  // first header octet
  const unsigned char* content = nullptr;
  const unsigned char* end = nullptr;
  std::string bytes() const { return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)); }
  std::string value() const {
    return std::string(reinterpret_cast<const char*>(content), static_cast<std::size_t>(end - content));
  }
};
// Throws when nothing is left at p or the length runs past end, so a child cannot reach beyond its
// parent. For 02 01 05, content is begin + 2 and end is begin + 3. The next sibling is read by
// passing this element's end as p.
Element elementAt(const unsigned char* p, const unsigned char* end) {
  if (p >= end) throw ASNException("revocation list : element missing");
  Element e;
  e.begin = p;
  int32_t n = 0;
  e.content = parseTag(e.tag, p, end, n);
  if (n < 0 || n > end - e.content) throw ASNException("revocation list : bad length");
  e.end = e.content + n;
  return e;
}
OIDVector oidOf(const Element& e) {
  OIDVector v;
  if (e.tag.number != 6 || !v.decode(e.content, static_cast<unsigned>(e.end - e.content)))
    throw ASNException("revocation list : oid expected");
  return v;
}
bool isTime(const Element& e) { return e.tag.identifier == 0x17 || e.tag.identifier == 0x18; }
// Call it after isTime: tag 24 is GeneralizedTime with a four-digit year, and 23, UTCTime with two
// digits, is what remains.
DateTime timeOf(const Element& e) {
  DateTime t{};
  ASNUtil::decodeTime(t, e.content, e.end, e.tag.number == 24);
  return t;
}
// Serials are compared as octet strings, so 00 9F and 9F must give the same key. A serial of zero
// becomes the empty string, on the list side and the query side alike.
std::string withoutLeadingZeros(std::string s) {
  const std::size_t i = s.find_first_not_of('\0');
  return i == std::string::npos ? std::string() : s.substr(i);
}
int compareTimes(const DateTime& a, const DateTime& b) { return DateTimeOps::compare(&a, &b); }

// The first directoryName of a certificateIssuer extension's GeneralNames.
std::string directoryNameOf(const Element& generalNames) {
  for (const unsigned char* p = generalNames.content; p < generalNames.end;) {
    const Element name = elementAt(p, generalNames.end);
    p = name.end;
    // 0xA4 is context tag 4, constructed (0x80 + 0x20 + 4). Name is a CHOICE, so the tag wraps it
    // explicitly and the Name is the element inside.
    if (name.tag.identifier == 0xA4) return elementAt(name.content, name.end).bytes();
  }
  return {};
}

}  // namespace

// A side that does not parse makes the answer false, so a damaged name matches nothing, not even
// itself.
bool namesEqualDer(const std::string& a, const std::string& b) {
  NameArray x, y;
  return CertParser::parseName(x, reinterpret_cast<const unsigned char*>(a.data()), a.size()) &&
         CertParser::parseName(y, reinterpret_cast<const unsigned char*>(b.data()), b.size()) && x.equals(y);
}

// Fields are filled as the reading goes and entries are appended, so pass a fresh RevocationList
// and discard it after false. What elementAt and oidOf throw ends in the catch below.
bool parseRevocationList(const std::string& input, RevocationList& out) {
  try {
    std::string bytes = input;
    // 0x30 is the SEQUENCE tag that opens a DER list. Text cannot be mistaken for it: PEM starts
    // with a dash, and the Base64 of 0x30 starts with M (top six bits 001100 = 12).
    if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) != 0x30) {
      ByteString decoded;
      const CharRange text{input.data(), input.data() + input.size()};
      if (decodeBase64(byteStringSink(decoded), &text) == 0) return false;
      bytes = decoded.toStdString();
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const Element list = elementAt(b, b + bytes.size());
    const Element tbs = elementAt(list.content, list.end);
    // The signature covers the whole encoding, so the header octets are kept.
    out.signedPart = tbs.bytes();
    const Element outerAlgorithm = elementAt(tbs.end, list.end);
    out.signatureAlgorithm = oidOf(elementAt(outerAlgorithm.content, outerAlgorithm.end));
    const Element sign = elementAt(outerAlgorithm.end, list.end);
    if (sign.tag.number != 3 || sign.end == sign.content) return false;
    // The first content octet of a BIT STRING counts unused bits and is not part of the signature:
    // 00 AB CD gives AB CD.
    out.signature.assign(reinterpret_cast<const char*>(sign.content) + 1, static_cast<std::size_t>(sign.end - sign.content - 1));

    const unsigned char* p = tbs.content;
    Element e = elementAt(p, tbs.end);
    // The version is optional. Without the INTEGER, e already is the algorithm.
    if (e.tag.number == 2) e = elementAt(e.end, tbs.end);  // version
    const Element algorithm = e;                            // signature, not compared
    const Element issuer = elementAt(algorithm.end, tbs.end);
    out.issuer = issuer.bytes();
    const Element thisUpdate = elementAt(issuer.end, tbs.end);
    if (!isTime(thisUpdate)) return false;
    out.thisUpdate = timeOf(thisUpdate);
    p = thisUpdate.end;
    // What follows thisUpdate is optional, so each element is recognised by its tag and not by its
    // position: a time, the SEQUENCE of entries or the [0] extensions.
    while (p < tbs.end) {
      const Element next = elementAt(p, tbs.end);
      p = next.end;
      if (isTime(next)) {
        out.nextUpdate = timeOf(next);
      } else if (next.tag.identifier == 0x30) {
        // Entries; for an indirect list each certificateIssuer holds for the entries after it.
        std::string currentIssuer;
        for (const unsigned char* q = next.content; q < next.end;) {
          const Element entry = elementAt(q, next.end);
          q = entry.end;
          RevokedEntry r;
          const Element serial = elementAt(entry.content, entry.end);
          if (serial.tag.number != 2) return false;
          r.serial = withoutLeadingZeros(serial.value());
          const Element date = elementAt(serial.end, entry.end);
          if (!isTime(date)) return false;
          r.date = timeOf(date);
          if (date.end < entry.end) {
            const Element extensions = elementAt(date.end, entry.end);
            for (const unsigned char* x = extensions.content; x < extensions.end;) {
              const Element ext = elementAt(x, extensions.end);
              x = ext.end;
              const Element oid = elementAt(ext.content, ext.end);
              if (oidOf(oid) != OIDVector::fromDotted("2.5.29.29")) continue;
              Element value = elementAt(oid.end, ext.end);
              // The critical flag, a BOOLEAN, may stand between the OID and the OCTET STRING. The
              // OCTET STRING's content is itself DER, hence the further elementAt on it.
              if (value.tag.number == 1) value = elementAt(value.end, ext.end);
              currentIssuer = directoryNameOf(elementAt(value.content, value.end));
            }
          }
          r.certificateIssuer = currentIssuer;
          out.entries.push_back(std::move(r));
        }
      } else if (next.tag.identifier == 0xA0) {
        const Element extensions = elementAt(next.content, next.end);
        for (const unsigned char* x = extensions.content; x < extensions.end;) {
          const Element ext = elementAt(x, extensions.end);
          x = ext.end;
          const Element oid = elementAt(ext.content, ext.end);
          if (oidOf(oid) != OIDVector::fromDotted("2.5.29.28")) continue;
          out.hasIssuingDistributionPoint = true;
          Element value = elementAt(oid.end, ext.end);
          if (value.tag.number == 1) value = elementAt(value.end, ext.end);
          // IssuingDistributionPoint: indirectCRL is [4] IMPLICIT BOOLEAN.
          const Element idp = elementAt(value.content, value.end);
          for (const unsigned char* y = idp.content; y < idp.end;) {
            const Element field = elementAt(y, idp.end);
            y = field.end;
            // The implicit tag replaces the BOOLEAN tag, leaving 0x84 (0x80 + 4) with one content
            // octet; nonzero means true.
            if (field.tag.identifier == 0x84 && field.end > field.content && field.content[0]) out.indirect = true;
          }
        }
      }
    }
    // Must use the same order as the lower_bound in isRevoked. It is an octet order, not a numeric
    // one: 01 00 sorts before 02. The stable sort keeps entries with equal serials in list order.
    std::stable_sort(out.entries.begin(), out.entries.end(),
                     [](const RevokedEntry& a, const RevokedEntry& b) { return a.serial < b.serial; });
    return true;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
}

bool isRevoked(const RevocationList& list, const std::string& serialIn, const std::string& issuerDn, const DateTime& time,
               DateTime& date) {
  const std::string serial = withoutLeadingZeros(serialIn);
  auto it = std::lower_bound(list.entries.begin(), list.entries.end(), serial,
                             [](const RevokedEntry& e, const std::string& s) { return e.serial < s; });
  // One serial can occur several times, as different issuers on an indirect list may use the same
  // number, so an entry that does not fit leads on to the next one.
  for (; it != list.entries.end() && it->serial == serial; ++it) {
    // certificateIssuer counts on indirect lists only; there an entry without one (and without
    // one before it) belongs to the list's issuer.
    if (list.indirect && !it->certificateIssuer.empty() && !namesEqualDer(it->certificateIssuer, issuerDn)) continue;
    // A revocation at the check time counts: nothing signed at that moment is trusted.
    if (compareTimes(it->date, time) > 0) continue;
    date = it->date;
    return true;
  }
  return false;
}

namespace {
// Both start as null by constant initialisation, so an installer that runs during the static
// initialisation of another source file is not overwritten. The CrlCache constructor checks them
// before use.
CrlMapLoadFn mapLoad = nullptr;
CrlMapSaveFn mapSave = nullptr;
}  // namespace

void setCrlNameMap(CrlMapLoadFn load, CrlMapSaveFn save) {
  mapLoad = load;
  mapSave = save;
}

// Built on the first call, which is when the directory and the map functions are taken; changing
// them later does not affect this cache.
CrlCache& CrlCache::instance() {
  static CrlCache cache;
  return cache;
}

CrlCache::CrlCache() {
  std::string dir = crlPath();
  if (dir.empty()) {
    std::error_code error;
    // Without a set path, the directory is crl beside the executable: /opt/app/tool gives
    // /opt/app/crl/.
    const std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (!error && !path.empty()) dir = path.substr(0, path.rfind('/')) + "/crl";
  }
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  m_directory = dir;
  if (DIR* d = opendir(m_directory.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".crl") == 0) names.push_back(name);
    }
    closedir(d);
    // readdir returns names in no fixed order. Sorting makes the result repeatable where listFor
    // finds two lists with the same thisUpdate and keeps the first.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      File f;
      f.path = m_directory + name;
      m_files.push_back(std::move(f));
    }
  }
  std::vector<CrlMapEntry> map;
  // The map counts as a whole: one file that it lacks, or whose time differs, clears covered and
  // leads to the full read below.
  bool covered = mapLoad && !m_files.empty() && mapLoad(m_directory, map);
  for (std::size_t i = 0; covered && i < m_files.size(); ++i) {
    const std::string name = m_files[i].path.substr(m_directory.size());
    const auto entry = std::find_if(map.begin(), map.end(), [&](const CrlMapEntry& e) { return e.file == name; });
    const platform::FileStamp stamp = platform::StampOf(m_files[i].path);
    // Whole seconds, as the map holds them. A file time of 1001 against 1000 in the map still
    // matches; 1002 does not.
    const std::int64_t modified = stamp.modifiedNs / 1000000000;
    // The map's times are DOS times (two-second steps).
    if (entry == map.end() || !stamp.exists || entry->modified - modified >= 2 || modified - entry->modified >= 2) {
      covered = false;
      break;
    }
    m_files[i].mapped = true;
    m_files[i].mappedIssuer = entry->issuer;
  }
  // Without a saver the files stay unread here, and candidates reads them on demand.
  if (covered || !mapSave || m_files.empty()) return;
  std::vector<CrlMapEntry> fresh;
  for (File& f : m_files) {
    // The loop above may have marked some files before it stopped. From here on the issuer comes
    // from the list itself.
    f.mapped = false;
    refresh(f);
    if (f.list) fresh.push_back({f.path.substr(m_directory.size()), f.list->issuer, static_cast<std::time_t>(f.mtimeSec)});
  }
  mapSave(m_directory, fresh);
}

// The stamp is taken before the file is read, so a change during the reading shows as a different
// stamp next time. A file with no parsed list is read again on each call.
void CrlCache::refresh(File& file) {
  const platform::FileStamp stamp = platform::StampOf(file.path);
  if (!stamp.exists) return;  // gone: the list read earlier stays
  const long long seconds = stamp.modifiedNs / 1000000000;
  const long long nanoseconds = stamp.modifiedNs % 1000000000;
  const long long size = static_cast<long long>(stamp.size);
  const long long inode = static_cast<long long>(stamp.inode);
  if (file.list && size == file.size && seconds == file.mtimeSec && nanoseconds == file.mtimeNsec && inode == file.inode)
    return;
  std::ifstream in(file.path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A new object is filled instead of the old one, so lists already handed out by candidates stay
  // unchanged for their holders.
  auto list = std::make_shared<RevocationList>();
  file.size = size;
  file.mtimeSec = seconds;
  file.mtimeNsec = nanoseconds;
  file.inode = inode;
  file.list = parseRevocationList(bytes, *list) ? list : nullptr;
}

std::vector<std::shared_ptr<const RevocationList>> CrlCache::candidates(const std::string& issuerDn) {
  std::vector<std::shared_ptr<const RevocationList>> out;
  for (File& f : m_files) {
    // Only a file not yet read is judged by the map's issuer. Once it has a list, refresh runs and
    // the list's own issuer decides.
    if (!f.list && f.mapped && !namesEqualDer(f.mappedIssuer, issuerDn)) continue;
    refresh(f);
    if (f.list && namesEqualDer(f.list->issuer, issuerDn)) out.push_back(f.list);
  }
  return out;
}

}  // namespace pelmo
