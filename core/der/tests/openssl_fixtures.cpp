// Test fixtures made by the openssl command line: a small PKI, a CRL, CMS files, asn1parse.
#include "core/der/tests/openssl_fixtures.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace qem::der::test {

// Builds a small certificate authority with the openssl command line and turns asn1parse listings
// into element records that DER readers can be compared with. GetFixtures runs a bash script
// through RunCommand and hands out the paths of the files it wrote. Asn1Parse runs openssl through
// the same function, matches its output line by line and lets TagByte turn the printed tag name
// back into a byte. Paths enter shell commands through ShellQuote, which makes one single-quoted
// word of a text. A failed script or listing throws std::runtime_error.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char ch : text) {
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and opens the word again: it's becomes 'it'\''s'.
    if (ch == '\'')
      out += "'\\''";
    else
      out += ch;
  }
  return out + "'";
}

// Only standard output comes back through the pipe; a caller that wants error messages adds 2>&1
// to the command, as GetFixtures does. A failing command does not throw here, so callers must look
// at status.
std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::array<char, 4096> buffer;
  // The count from fread goes on to append, so zero bytes in the output are kept.
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  // pclose waits for the command to end and returns its wait status, in which exit code 1 shows as
  // 256 on Linux; compare it with 0.
  const int rc = pclose(pipe);
  if (status) *status = rc;  // 0 when the command succeeded
  return output;
}

// The leaf is signed with fixed dates on both sides of the daylight-saving rules (a winter
// UTCTime, a summer GeneralizedTime past 2049), then revoked, listed in a CRL and used to sign
// a CMS message twice: definite lengths, and streamed with indefinite lengths.
static const char kMakeFixtures[] = R"SH(
set -e
d=$1; rm -rf "$d"; mkdir -p "$d/newcerts"; cd "$d"
: > index.txt; echo 1000 > serial; echo 01 > crlnumber
cat > ca.cnf <<CNF
[ ca ]
default_ca = ca_default
[ ca_default ]
dir = $d
database = \$dir/index.txt
new_certs_dir = \$dir/newcerts
certificate = \$dir/ca.pem
private_key = \$dir/ca.key
serial = \$dir/serial
crlnumber = \$dir/crlnumber
default_md = sha256
default_crl_days = 30
policy = policy_any
unique_subject = no
copy_extensions = none
[ policy_any ]
commonName = supplied
[ leaf ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ ca_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ req ]
distinguished_name = dn
x509_extensions = ca_ext
[ dn ]
CNF
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem \
  -subj "/CN=DER Test CA" -days 3650 -config ca.cnf 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key \
  -out leaf.csr -subj "/CN=DER Test Signer" -config ca.cnf 2>/dev/null
openssl ca -batch -config ca.cnf -in leaf.csr -out leaf.pem -startdate 20240115093000Z \
  -enddate 20510715120000Z -extensions leaf -notext 2>/dev/null
openssl x509 -in leaf.pem -outform DER -out cert.der
openssl ca -config ca.cnf -revoke leaf.pem 2>/dev/null
openssl ca -config ca.cnf -gencrl -out crl.pem 2>/dev/null
openssl crl -in crl.pem -outform DER -out crl.der
printf 'Quillbox DER test content' > data.txt
openssl cms -sign -binary -nodetach -in data.txt -signer leaf.pem -inkey leaf.key \
  -certfile ca.pem -outform DER -out cms.der
openssl cms -sign -binary -nodetach -stream -in data.txt -signer leaf.pem -inkey leaf.key \
  -certfile ca.pem -outform DER -out stream.der
)SH";

const Fixtures& GetFixtures() {
  // Initialised on the first call, and only once even if threads race. If the lambda throws, the
  // static stays uninitialised and the next call runs the script again, which begins by removing
  // the directory.
  static const Fixtures fixtures = [] {
    Fixtures f;
    f.dir = qem::testing::TempPath("der");
    int status = 0;
    // After bash -c and the script, the first word becomes $0 and the second $1, so "make" only
    // fills the name and the directory is what the script reads as $1.
    const std::string log = RunCommand(
        "bash -c " + ShellQuote(kMakeFixtures) + " make " + ShellQuote(f.dir) + " 2>&1", &status);
    if (status != 0) throw std::runtime_error("making the openssl fixtures failed:\n" + log);
    f.certificate = f.dir + "/cert.der";
    f.certificatePem = f.dir + "/leaf.pem";
    f.crl = f.dir + "/crl.der";
    f.cms = f.dir + "/cms.der";
    f.streamedCms = f.dir + "/stream.der";
    return f;
  }();
  return fixtures;
}

// Tag byte of an asn1parse tag name ("SEQUENCE", "cont [ 0 ]", "appl [ 2 ]", ...).
static int TagByte(const std::string& name, bool constructed) {
  // Universal tag numbers, the low bits of the tag byte. A name that is not listed throws below
  // instead of yielding a wrong tag, so a fixture with a new type needs an entry here.
  static const std::map<std::string, int> kUniversal = {{"EOC", 0},
                                                        {"BOOLEAN", 1},
                                                        {"INTEGER", 2},
                                                        {"BIT STRING", 3},
                                                        {"OCTET STRING", 4},
                                                        {"NULL", 5},
                                                        {"OBJECT", 6},
                                                        {"ENUMERATED", 10},
                                                        {"UTF8STRING", 12},
                                                        {"SEQUENCE", 16},
                                                        {"SET", 17},
                                                        {"NUMERICSTRING", 18},
                                                        {"PRINTABLESTRING", 19},
                                                        {"T61STRING", 20},
                                                        {"IA5STRING", 22},
                                                        {"UTCTIME", 23},
                                                        {"GENERALIZEDTIME", 24},
                                                        {"VISIBLESTRING", 26},
                                                        {"UNIVERSALSTRING", 28},
                                                        {"BMPSTRING", 30}};
  // The constructed bit: SEQUENCE is number 16 and becomes 0x30 with it.
  const int cons = constructed ? 0x20 : 0;
  std::smatch m;
  static const std::regex kTagged(R"((cont|appl|priv) \[ *(\d+) *\])");
  if (std::regex_match(name, m, kTagged)) {
    // The top two bits hold the class. A constructed "cont [ 0 ]" gives 0x80 | 0x20 | 0 = 0xA0, a
    // primitive "appl [ 2 ]" gives 0x42.
    const int cls = m[1] == "cont" ? 0x80 : m[1] == "appl" ? 0x40 : 0xC0;
    return cls | cons | std::stoi(m[2]);
  }
  const auto it = kUniversal.find(name);
  if (it == kUniversal.end()) throw std::runtime_error("unknown asn1parse tag: " + name);
  return it->second | cons;
}

std::vector<Asn1Element> Asn1Parse(const std::string& derFile) {
  int status = 0;
  const std::string out =
      RunCommand("openssl asn1parse -i -inform DER -in " + ShellQuote(derFile), &status);
  if (status != 0) throw std::runtime_error("openssl asn1parse failed for " + derFile);
  // Groups: offset, depth, header length, content length, cons or prim, tag name, printed value.
  // The blanks before the name absorb the indentation of -i, and the lazy name group leaves out
  // the padding after it: "4:d=1  hl=2 l=   3 prim:  INTEGER   :02" gives the name INTEGER.
  static const std::regex kLine(
      R"(^ *(\d+):d=(\d+) +hl=(\d+) +l= *(inf|\d+) +(cons|prim): +([^:]*?) *( \[HEX DUMP\].*|:.*)?$)");
  std::vector<Asn1Element> elements;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) continue;  // a printed value that spans lines
    Asn1Element e;
    e.offset = std::stoul(m[1]);
    e.depth = std::stoul(m[2]);
    e.headerLength = std::stoul(m[3]);
    e.length = m[4] == "inf" ? -1 : std::stoll(m[4]);
    e.tag = TagByte(m[6], m[5] == "cons");
    elements.push_back(e);
  }
  return elements;
}

}  // namespace qem::der::test
