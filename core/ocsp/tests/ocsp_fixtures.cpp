// OCSP fixtures made with the openssl command line.
#include "core/ocsp/tests/ocsp_fixtures.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/ocsp/ocsp_cert_id.h"
#include "core/ident/data_files.h"
#include "core/validation/revocation_module.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"

namespace qem::ocsp::test {

using qem::testing::Bytes;
using qem::testing::PkiFile;
using qem::testing::Tlv;
using qem::testing::ToStd;

std::string TmpPath(const std::string& name) {
  // The result of mkdir is not looked at, so the call can repeat each time: an existing folder
  // just makes it fail. Only this one level is made, and a name with a further folder in it, such
  // as "data/", needs that folder made by the caller.
  const std::string folder = qem::testing::TempPath("ocsp");
  ::mkdir(folder.c_str(), 0700);
  return folder + "/" + name;
}

// The arguments go to RunCommand as a list, one entry per argument. The list must not be empty,
// because the error text takes the subcommand from args.front().
std::string Openssl(const std::vector<std::string>& args) {
  std::vector<std::string> line = {"openssl"};
  line.insert(line.end(), args.begin(), args.end());
  const auto result = qem::testing::RunCommand(line);
  if (result.exitCode != 0)
    throw std::runtime_error("openssl " + args.front() + " failed: " + result.output);
  return result.output;
}

// Decode works on m_der, so the file's bytes must be set first. Its success value is 1, and
// anything else throws, so callers get a decoded certificate that they own.
std::unique_ptr<CqemCertificate> LoadCertificate(const std::string& path) {
  auto certificate = std::make_unique<CqemCertificate>();
  certificate->m_der = Bytes(ReadWholeFile(path));
  if (certificate->Decode() != 1) throw std::runtime_error("does not decode: " + path);
  return certificate;
}

std::string OpensslAnswer(const std::string& request, const std::string& rsigner,
                          const std::string& rkey, const std::vector<std::string>& extra) {
  // Numbering gives each answer of one run its own file, answer1.der, answer2.der and so on. The
  // count restarts with the program, so a later run in the same folder writes over the earlier
  // files.
  static int counter = 0;
  const std::string out = TmpPath("answer" + std::to_string(++counter) + ".der");
  std::vector<std::string> args = {"ocsp",
                                   "-index",
                                   PkiFile(qem::testing::kIntermediateIndex),
                                   "-CA",
                                   PkiFile(qem::testing::kIntermediateCert),
                                   "-rsigner",
                                   rsigner,
                                   "-rkey",
                                   rkey,
                                   "-ndays",
                                   "1",
                                   "-reqin",
                                   request,
                                   "-respout",
                                   out};
  // The extra arguments come after the fixed ones, so they can add switches without a change here.
  args.insert(args.end(), extra.begin(), extra.end());
  Openssl(args);
  return ReadWholeFile(out);
}

// Returns the path and not the bytes, since OpensslAnswer hands the request to openssl as a file.
// A second call with the same name writes over the first request.
std::string MakeRequest(const std::string& certificatePem, const std::string& name) {
  const std::string out = TmpPath(name + "_req.der");
  Openssl({"ocsp", "-issuer", PkiFile(qem::testing::kIntermediateCert), "-cert", certificatePem,
           "-no_nonce", "-reqout", out});
  return out;
}

std::string UnlistedCertificate() {
  const std::string pem = TmpPath("unlisted.pem");
  // The certificate comes from the last step, so finding it means that key and request were made
  // before, and the same certificate serves later calls. To get a new one, for instance after its
  // 365 days, the file must be removed.
  if (std::ifstream(pem)) return pem;
  const std::string key = TmpPath("unlisted.key");
  const std::string csr = TmpPath("unlisted.csr");
  Openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj",
           "/C=DE/O=Quillbox Test/CN=Unlisted Person", "-out", csr});
  // "openssl x509" signs with ca1's key but makes no entry in the index file that OpensslAnswer
  // reads. That is why the responder does not know this serial number.
  Openssl({"x509", "-req", "-in", csr, "-CA", PkiFile(qem::testing::kIntermediateCert), "-CAkey",
           PkiFile(qem::testing::kIntermediateKey), "-set_serial", "0x7A7A01", "-days", "365",
           "-out", pem});
  return pem;
}

std::pair<std::string, std::string> StrangerResponder() {
  const std::string pem = TmpPath("stranger.pem");
  const std::string key = TmpPath("stranger.key");
  // Only the certificate is looked for; the key beside it is taken to be from the same run. The
  // two files must therefore be kept or removed together, or signatures will not match the
  // certificate.
  if (!std::ifstream(pem)) {
    Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj",
             "/C=DE/O=Elsewhere/CN=Stranger OCSP Responder", "-days", "365", "-addext",
             "extendedKeyUsage=OCSPSigning", "-out", pem});
  }
  return {pem, key};
}

namespace {

// Makes a key and a request, then has the RSA root sign it. Each caller needs its own name, which
// picks the files, and its own serial number, because an issuer must not use one twice.
std::pair<std::string, std::string> IssuedByRoot(const std::string& name,
                                                 const std::string& extensions,
                                                 const std::string& subject,
                                                 const std::string& serial) {
  const std::string pem = TmpPath(name + ".pem");
  const std::string key = TmpPath(name + ".key");
  // An existing file is returned whatever the other arguments say. A change to extensions, subject
  // or serial shows only after the old .pem is removed.
  if (!std::ifstream(pem)) {
    const std::string csr = TmpPath(name + ".csr");
    const std::string ext = TmpPath(name + ".ext");
    // The extensions are given to the signing step through a file; the request made below carries
    // none of them.
    WriteWholeFile(ext, extensions);
    Openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj", subject,
             "-out", csr});
    Openssl({"x509", "-req", "-in", csr, "-CA", PkiFile(qem::testing::kRootRsaCert), "-CAkey",
             PkiFile(qem::testing::kRootRsaKey), "-set_serial", serial, "-days", "30", "-extfile",
             ext, "-out", pem});
  }
  return {pem, key};
}

}  // namespace

std::pair<std::string, std::string> RootIssuedResponder() {
  return IssuedByRoot("root_responder",
                      "extendedKeyUsage=OCSPSigning\nkeyUsage=critical,digitalSignature\n",
                      "/C=DE/O=Quillbox Test/CN=Quillbox Test Root OCSP Responder", "0x7A7A02");
}

std::pair<std::string, std::string> RootCrlSigner() {
  return IssuedByRoot("root_crl_signer", "keyUsage=critical,cRLSign,digitalSignature\n",
                      "/C=DE/O=Quillbox Test/CN=Quillbox Test Root CRL Signer", "0x7A7A03");
}

// A negative offset gives a time in the past: -86400 is this time yesterday. The closing Z means
// UTC, hence gmtime_r and not local time. The text has 15 characters, well within the buffer.
std::string GeneralizedTime(long long secondsFromNow) {
  const std::time_t t = std::time(nullptr) + secondsFromNow;
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
  return text;
}

namespace {

// Wraps the text in the GeneralizedTime tag: 15 characters give the bytes 18 0F and then the text,
// 17 in all.
std::string GenTime(long long secondsFromNow) { return Tlv(0x18, GeneralizedTime(secondsFromNow)); }

// A CertID identifies the issuer by hashes of its name and key, so the issuer's certificate is
// needed too. With an empty issuerPem ca1 stands in.
std::string CertIdOf(const std::string& certificatePem, const std::string& issuerPem) {
  const auto certificate = LoadCertificate(certificatePem);
  const auto issuer =
      LoadCertificate(issuerPem.empty() ? PkiFile(qem::testing::kIntermediateCert) : issuerPem);
  CqemString certId;
  if (CqemBuildCertId(certId, *certificate, *issuer, 1212) != QEM_S_OK)
    throw std::runtime_error("no CertID");
  return ToStd(certId);
}

}  // namespace

std::string BuildBasic(const Built& built) {
  const auto signer = LoadCertificate(built.signerPem);
  std::string singles;
  for (const Single& single : built.singles) {
    // The order is fixed by the SingleResponse syntax: CertID, status, thisUpdate, then nextUpdate
    // under [0] and extensions under [1]. The optional parts are left out whole, not written
    // empty.
    std::string content = CertIdOf(single.certificatePem, single.issuerPem) + single.status +
                          GenTime(single.thisUpdate);
    if (single.hasNextUpdate) content += Tlv(0xA0, GenTime(single.nextUpdate));
    if (!single.singleExtensions.empty()) content += Tlv(0xA1, single.singleExtensions);
    singles += Tlv(0x30, content);
  }
  // The tag A1 in front is the byName choice of the responder ID, around the signer's subject. The
  // version is left out because DER omits a default value.
  std::string tbs =
      Tlv(0xA1, ToStd(signer->m_subjectName)) + GenTime(built.producedAt) + Tlv(0x30, singles);
  if (!built.responseExtensions.empty()) tbs += Tlv(0xA1, built.responseExtensions);
  // The signature covers the outer SEQUENCE with its tag and length, so nothing may be added to
  // tbs after this step.
  tbs = Tlv(0x30, tbs);

  // Both file names are fixed and reused by each call, so two programs must not build responses in
  // the same folder at the same time.
  const std::string tbsFile = TmpPath("tbs.der");
  const std::string signatureFile = TmpPath("tbs.sig");
  WriteWholeFile(tbsFile, tbs);
  // The key must be RSA: the algorithm identifier written below is fixed and does not follow the
  // key.
  Openssl({"dgst", "-sha256", "-sign", built.signerKey, "-out", signatureFile, tbsFile});
  const std::string algorithm = qem::testing::Hex("300d06092a864886f70d01010b0500");
  // The zero byte in front of the signature is the count of unused bits that a BIT STRING starts
  // with.
  std::string basic =
      tbs + algorithm + Tlv(0x03, std::string(1, '\0') + ReadWholeFile(signatureFile));
  // The extra certificate comes first, so a reader that simply takes the first one gets the wrong
  // signer. Without carryCertificate the extra one is dropped as well.
  if (built.carryCertificate)
    basic += Tlv(0xA0, Tlv(0x30, built.extraCertificate + ToStd(signer->m_der)));
  return Tlv(0x30, basic);
}

std::string WrapResponse(const std::string& basic) {
  const std::string type = qem::testing::Hex("06092b0601050507300101");
  // Lengths are worked out from the inside to the outside. The basic bytes are not looked at, so
  // damaged ones can be wrapped too.
  return Tlv(0x30, qem::testing::Hex("0a0100") + Tlv(0xA0, Tlv(0x30, type + Tlv(0x04, basic))));
}

// The closing slash belongs to the result: callers append "Data/..." to it directly. The folder
// itself is made in BindRevocationLists.
std::string DataFolder() { return TmpPath("data/"); }

namespace {

// Encodes the decoded DER, so a PEM file gives the bare Base64 without its header lines.
std::string Base64Of(const std::string& pem) {
  CqemString text;
  (void)text.Base64Encode(LoadCertificate(pem)->m_der);
  return ToStd(text);
}

// The test revocation-list module answers ca1's and the root's lists, so the responders' own
// chains reach an established revocation status. Loaded once per program.
void BindRevocationLists() {
  // The static initialiser runs once, even with several threads. If it throws, bound stays unset
  // and the next call tries again.
  static const bool bound = [] {
    const std::string map = TmpPath("revocation_map.txt");
    // Each line holds the word "list", the issuer's certificate in Base64 and the path of its
    // list, parted by single spaces. File and variable are in place before the module is loaded
    // below.
    WriteWholeFile(map, "list " + Base64Of(PkiFile(qem::testing::kIntermediateCert)) + " " +
                            PkiFile(qem::testing::kCrlEmpty) + "\n" + "list " +
                            Base64Of(PkiFile(qem::testing::kRootRsaCert)) + " " +
                            PkiFile(qem::testing::kRootRsaCrl) + "\n");
    setenv("QEM_REVOCATION_MAP", map.c_str(), 1);
    std::filesystem::create_directories(DataFolder() + "Data");
    WriteWholeFile(DataFolder() + "Data/qemAlgCat.ini", kBaseCatalogue);
    // Static because CqemSetDataFiles gets its address, and the object has to outlive this lambda.
    static CqemFixedDataFiles files(true, DataFolder().c_str());
    CqemSetDataFiles(&files);
    if (CqemRevocationModule::Instance().Load(QEM_REVOCATION_FIXTURE) != QEM_S_OK)
      throw std::runtime_error("test revocation module does not load");
    return true;
  }();
  (void)bound;
}

}  // namespace

Pki::Pki() : issuer(LoadCertificate(PkiFile(qem::testing::kIntermediateCert))) {
  BindRevocationLists();
  auto root = LoadCertificate(PkiFile(qem::testing::kRootRsaCert));
  // The level must be set before the move, after which root is null. The root among the candidates
  // is a separate object and does not get this level.
  root->m_bTrustLevel = 2;
  (void)anchors.AddUnique(std::move(root));
  (void)candidates.AddUnique(LoadCertificate(PkiFile(qem::testing::kIntermediateCert)));
  (void)candidates.AddUnique(LoadCertificate(PkiFile(qem::testing::kRootRsaCert)));
}

}  // namespace qem::ocsp::test
