// Fixtures of the revocation-list and chain validation tests.
#include "core/validation/tests/chain_fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/base/result_codes.h"
#include "core/cert/tests/cert_test_util.h"
#include "core/config/policy_file.h"
#include "core/ident/data_files.h"
#include "core/validation/revocation_module.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace qem::validation::test {

using qem::cert::test::Shell;
using qem::testing::Hex;
using qem::testing::ReadWholeFile;
using qem::testing::Tlv;

namespace {

// Makes the inputs of the tests: certificates loaded from files, revocation lists assembled from
// DER pieces and signed by the openssl command, and the surroundings a validation reads. The piece
// builders return complete encoded elements, which Entry, Extension and BuildCrl join and wrap.
// ValidationEnvironment changes state of the whole process (data files, policy table, environment
// variables, module binding) and undoes it in its destructor, so environments must not overlap.
const char kSha256WithRsa[] = "300D06092A864886F70D01010B0500";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// An element with a long-form length for contents of any size.
std::string LongTlv(unsigned tag, const std::string& content) {
  // Tlv serves contents below 65536 bytes. From there on 0x83 announces three length bytes: 65536
  // gives 83 01 00 00. Contents must stay below 16 MiB, as a fourth length byte would be lost.
  if (content.size() < 0x10000) return Tlv(tag, content);
  std::string out(1, static_cast<char>(tag));
  const size_t n = content.size();
  out += '\x83';
  out.push_back(static_cast<char>(n >> 16));
  out.push_back(static_cast<char>((n >> 8) & 0xFF));
  out.push_back(static_cast<char>(n & 0xFF));
  return out + content;
}

}  // namespace

const std::string& ChainDir() {
  static const std::string dir = QEM_CHAIN_FIXTURE_DIR;
  return dir;
}

std::string ChainFile(const std::string& name) { return ChainDir() + "/" + name; }

std::unique_ptr<CqemCertificate> LoadCertificate(const std::string& path) {
  auto certificate = std::make_unique<CqemCertificate>();
  certificate->m_der = qem::testing::Bytes(ReadWholeFile(path));
  if (certificate->Decode() != 1) throw std::runtime_error("does not decode: " + path);
  return certificate;
}

// The list gets an object of its own, so the caller keeps its certificate.
void AddCopy(CqemCertList& list, const CqemCertificate& certificate) {
  list.Add(std::make_unique<CqemCertificate>(certificate));
}

std::string Base64(const CqemString& bytes) {
  CqemString out;
  (void)out.Base64Encode(bytes);
  return qem::testing::ToStd(out);
}

std::string Oid(const char* dotted) { return qem::cert::test::Oid(dotted); }

// DER wants the shortest form, so leading zero bytes are skipped; the test for shift 0 still
// leaves one byte for the value 0. 256 becomes 02 02 01 00.
std::string Integer(unsigned value) {
  std::string content;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (!content.empty() || (value >> shift) & 0xFF || shift == 0)
      content.push_back(static_cast<char>((value >> shift) & 0xFF));
  // A set top bit would make the number negative, so a zero byte goes in front: 128 becomes 02 02
  // 00 80.
  if (static_cast<unsigned char>(content[0]) & 0x80) content.insert(content.begin(), '\0');
  return Tlv(0x02, content);
}

std::string Entry(const std::string& serialElement, const std::string& utcTime,
                  const std::vector<std::string>& extensions) {
  std::string content = serialElement + Tlv(23, utcTime);
  // The extensions are optional in an entry, so without any the whole SEQUENCE is left out rather
  // than written empty.
  if (!extensions.empty()) {
    std::string list;
    for (const auto& e : extensions) list += e;
    content += Tlv(0x30, list);
  }
  return Tlv(0x30, content);
}

// A false critical flag is omitted because DER does not encode default values. The value is
// wrapped in an OCTET STRING here, so callers pass the bare element.
std::string Extension(const std::string& oidElement, bool critical, const std::string& valueDer) {
  return Tlv(0x30, oidElement + (critical ? Hex("0101FF") : std::string()) + Tlv(0x04, valueDer));
}

// 0xA4 is the directoryName choice [4]. It wraps the complete Name element instead of replacing
// its tag, since Name is itself a CHOICE.
std::string GeneralNamesOfDirectory(const std::string& nameDer) {
  return Tlv(0x30, Tlv(0xA4, nameDer));
}

std::string BuildCrl(const CrlParts& parts, const std::string& keyFile,
                     const std::string& outFile) {
  std::string tbs;
  // The encoded number 1 stands for version 2; a list without the field counts as version 1.
  if (parts.withVersion) tbs += Hex("020101");
  tbs += Hex(kSha256WithRsa) + parts.issuerDer + Tlv(23, parts.thisUpdate);
  if (!parts.nextUpdate.empty()) tbs += Tlv(23, parts.nextUpdate);
  if (!parts.entries.empty()) {
    std::string entries;
    for (const auto& e : parts.entries) entries += e;
    // A list with many entries can pass 64 KiB, hence the long form here and for the two enclosing
    // elements.
    tbs += LongTlv(0x30, entries);
  }
  if (!parts.extensions.empty()) {
    std::string list;
    for (const auto& e : parts.extensions) list += e;
    tbs += Tlv(0xA0, Tlv(0x30, list));
  }
  // The signature covers the complete element with its tag and length, so the wrapping must come
  // before the file is written.
  tbs = LongTlv(0x30, tbs);
  const std::string tbsFile = outFile + ".tbs";
  // The unnamed stream closes at the end of this statement, so the file is complete when openssl
  // reads it.
  std::ofstream(tbsFile, std::ios::binary) << tbs;
  const std::string signature =
      Shell("openssl dgst -sha256 -sign " + Quote(keyFile) + " " + Quote(tbsFile));
  std::filesystem::remove(tbsFile);
  // A different outer algorithm lets a test make the two fields disagree; the signature itself is
  // still made with SHA-256 and RSA.
  const std::string outer =
      parts.outerAlgorithm.empty() ? Hex(kSha256WithRsa) : parts.outerAlgorithm;
  // The zero byte before the signature is the BIT STRING's count of unused bits.
  const std::string crl = LongTlv(0x30, tbs + outer + Tlv(0x03, std::string(1, '\0') + signature));
  std::ofstream(outFile, std::ios::binary) << crl;
  return crl;
}

void FillAnchors(CqemCertList& anchors, bool qualifying) {
  auto root = LoadCertificate(qem::testing::PkiFile(qem::testing::kRootRsaCertDer));
  root->m_bTrustLevel = 6;
  if (qualifying)
    (void)root->m_trustAttributes.AddUnique(qem::testing::Bytes(Oid("1.3.6.1.4.1.32473.2.49.1")));
  anchors.Add(std::move(root));
}

void FillCandidates(CqemCertList& candidates) {
  for (auto name : {qem::testing::kRootRsaCertDer, qem::testing::kIntermediateCertDer})
    candidates.Add(LoadCertificate(qem::testing::PkiFile(name)));
  for (const char* name : {"short_ca.der", "ind_ca.der", "crl_signer.der", "noca_ca.der"})
    candidates.Add(LoadCertificate(ChainFile(name)));
}

ValidationEnvironment::ValidationEnvironment() {
  m_folder = qem::testing::TempPath("validation");
  // Clears what an earlier run may have left, so old map lines and logs do not count.
  std::filesystem::remove_all(m_folder);
  std::filesystem::create_directories(m_folder + "/Data");
  // The section name is the trust attribute that FillAnchors gives the root; the two must stay the
  // same for this catalogue entry to apply to chains under it.
  std::ofstream(m_folder + "/Data/qemAlgCat.ini") << "[General]\nDescription=Test "
                                                     "catalogue\nVersion=1\n"
                                                     "[1.3.6.1.4.1.32473.2.49.1]\n0=1\n1=P2001\n"
                                                     "[P2001]\nDate=2001-01-01\n1.2.840.113549.1.1."
                                                     "11=0\n1.2.840.113549.1.1.10=0\n";  // SHA-256 with RSA, RSASSA-PSS
  m_files = std::make_unique<CqemFixedDataFiles>(true, (m_folder + "/").c_str());
  CqemSetDataFiles(m_files.get());
  m_map = m_folder + "/map.txt";
  m_log = m_folder + "/module.log";
  std::ofstream(m_map).flush();
  // The map file and both variables are in place before the module is loaded, so it can find them
  // from its first call on.
  setenv("QEM_REVOCATION_MAP", m_map.c_str(), 1);
  setenv("QEM_FIXTURE_LOG", m_log.c_str(), 1);
  if (CqemRevocationModule::Instance().Load(QEM_REVOCATION_FIXTURE) != QEM_S_OK)
    throw std::runtime_error("test revocation module does not load");
  SetPolicy(1);
}

// The global data file pointer is cleared here in the body, before m_files is destroyed as a
// member, so it never points to a destroyed object.
ValidationEnvironment::~ValidationEnvironment() {
  (void)CqemRevocationModule::Instance().Unload();
  CqemGetPolicyTable().DeleteAll();
  CqemSetDataFiles(nullptr);
  unsetenv("QEM_REVOCATION_MAP");
  unsetenv("QEM_FIXTURE_LOG");
  std::filesystem::remove_all(m_folder);
}

// Adds one line and closes the file before returning. Mappings add up until ClearMap; fields are
// separated by spaces, so the path should contain none.
void ValidationEnvironment::MapList(const CqemCertificate& issuer, const std::string& listFile) {
  std::ofstream(m_map, std::ios::app) << "list " << Base64(issuer.m_der) << " " << listFile << "\n";
}

void ValidationEnvironment::MapNoCheck(const CqemCertificate& certificate) {
  std::ofstream(m_map, std::ios::app) << "nocheck " << Base64(certificate.m_der) << "\n";
}

void ValidationEnvironment::MapOcsp(const CqemCertificate& certificate, const std::string& base64) {
  std::ofstream(m_map, std::ios::app)
      << "ocsp " << Base64(certificate.m_der) << " " << base64 << "\n";
}

void ValidationEnvironment::ClearMap() { std::ofstream(m_map, std::ios::trunc).flush(); }

// Replaces the whole policy table, so settings from an earlier call are gone. 0 is written as an
// entry, while -1 without reasons leaves the table empty.
void ValidationEnvironment::SetPolicy(long value, const char* reasons) {
  CqemIniTable& table = CqemGetPolicyTable();
  table.DeleteAll();
  const auto add = [&](const char* key, DWORD kind, const std::string& text) {
    auto entry = std::make_unique<CqemIniEntry>();
    entry->section.SetText("/Verification/FailOnRevocation");
    entry->key.SetText(key);
    entry->kind = kind;
    entry->value.SetText(text.c_str());
    (void)table.Insert(std::move(entry));
  };
  if (value >= 0) add("FailOnRevocation", CqemIniEntry::kLong, std::to_string(value));
  if (reasons) add("ReasonsNonFail", CqemIniEntry::kString, reasons);
}

std::string ValidationEnvironment::ModuleLog() const {
  return qem::testing::ReadFileOrEmpty(m_log);  // no file: the module noted nothing
}

std::string TimeText(const CqemTime& time) {
  CqemString out;
  (void)time.Format(out, nullptr);
  return qem::testing::ToStd(out);
}

}  // namespace qem::validation::test
