// The C caller (pelmo_client) as a process of its own: part offsets against openssl asn1parse,
// and the live-block report at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::PkiFile;
using qem::testing::RunCommand;

// Runs the client program on the test certificates and compares its printed offsets with ones
// worked out from openssl's listing. asn1parse turns that listing into a flat list in document
// order, childrenOf and indexOf walk it as a tree by depth, and expectedLine picks the
// certificate's parts and formats them. The second test counts the report lines the client prints
// when it leaves an object unreleased.
const char* const kCertificates[] = {"root_rsa",   "root_ec",        "ca1",
                                     "erika",      "max",            "ec_signer",
                                     "tsa",        "ocsp",           "package_ca",
                                     "package_signer", "package_signer_expired", "pss_ca",
                                     "pss_signer"};

std::string stageDir() {
  const char* stage = std::getenv("QEM_STAGE_DIR");
  return stage ? stage : ".";
}

// offset is where the tag stands, header the size of tag and length octets, length the size of the
// content alone.
struct Element {
  long offset;
  int depth;
  long header;
  long length;
  std::string type;
};

std::vector<Element> asn1parse(const std::string& der) {
  const auto out = RunCommand({"openssl", "asn1parse", "-inform", "DER", "-in", der});
  std::vector<Element> elements;
  std::istringstream lines(out.output);
  // A line like "4:d=1 hl=4 l= 600 cons: SEQUENCE" gives 4, 1, 4, 600 and SEQUENCE. The type stops
  // before the next colon, so a printed value is dropped; lines of another shape are skipped.
  const std::regex line(R"(^\s*(\d+):d=(\d+)\s+hl=(\d+)\s+l=\s*(\d+)\s+(?:prim|cons):\s+([^:]*?)\s*(?::.*)?$)");
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (std::regex_match(text, m, line))
      elements.push_back({std::stol(m[1]), std::stoi(m[2]), std::stol(m[3]), std::stol(m[4]), m[5]});
  }
  return elements;
}

// The descendants follow their parent directly, up to the first element that is no deeper. With
// depths 0 1 2 2 1 the children of the first are the second and the fifth.
std::vector<Element> childrenOf(const std::vector<Element>& all, std::size_t parent) {
  std::vector<Element> out;
  for (std::size_t i = parent + 1; i < all.size() && all[i].depth > all[parent].depth; ++i)
    if (all[i].depth == all[parent].depth + 1) out.push_back(all[i]);
  return out;
}

std::size_t indexOf(const std::vector<Element>& all, const Element& e) {
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].offset == e.offset && all[i].depth == e.depth) return i;
  return 0;
}

// For offset 4, header 4 and length 600 these three give "4+604", "8+600" and "9+599"; bits also
// skips the octet of a BIT STRING that counts its unused bits.
std::string whole(const Element& e) { return std::to_string(e.offset) + "+" + std::to_string(e.header + e.length); }
std::string content(const Element& e) { return std::to_string(e.offset + e.header) + "+" + std::to_string(e.length); }
std::string bits(const Element& e) { return std::to_string(e.offset + e.header + 1) + "+" + std::to_string(e.length - 1); }

// The line pelmo_client prints for the certificate, computed from asn1parse.
std::string expectedLine(const std::string& der) {
  const auto all = asn1parse(der);
  const auto top = childrenOf(all, 0);
  auto tbs = childrenOf(all, indexOf(all, top.at(0)));
  // The version is optional. Dropping it fixes the positions: 0 serial number, 2 issuer, 4
  // subject, 5 public key.
  if (tbs.at(0).type.find("cont [ 0 ]") != std::string::npos) tbs.erase(tbs.begin());
  const auto keyInfo = childrenOf(all, indexOf(all, tbs.at(5)));
  const auto signatureAlgorithm = childrenOf(all, indexOf(all, top.at(1)));
  return der + ": 2=" + content(signatureAlgorithm.at(0)) + " 9=" + content(tbs.at(0)) + " 10=" +
         bits(keyInfo.at(1)) + " 11=" + whole(top.at(0)) + " 13=" + whole(tbs.at(2)) + " 14=" +
         whole(tbs.at(4)) + " 16=" + bits(top.at(2));
}

TEST(PelmoClient, PartsEqualAsn1parseOffsetsAndNothingLeaks) {
  std::vector<std::string> args{PELMO_CLIENT, stageDir(), "release"};
  std::string expected;
  for (const char* name : kCertificates) {
    args.push_back(PkiFile(std::string(name) + ".der"));
    // The path is added first because the client's line begins with the path as it was passed.
    expected += expectedLine(args.back()) + "\n";
  }
  const auto run = RunCommand(args);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Comparing the whole output also rules out a report line after the last certificate.
  EXPECT_EQ(run.output, expected);
}

TEST(PelmoClient, OneLeakedCertificateGivesOneReportLine) {
  // The leak is the point here; LeakSanitizer (in the sanitizer build) is told to let it be.
  const auto run = RunCommand({"env", "ASAN_OPTIONS=detect_leaks=0", PELMO_CLIENT, stageDir(), "leak",
                               PkiFile("erika.der"), PkiFile("ca1.der")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::istringstream lines(run.output);
  int reports = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("new****!!!!!****count :  : ", 0) == 0) {
      ++reports;
      // The prefix is 27 characters long, so the number starts at index 27.
      EXPECT_GT(std::stoi(line.substr(27)), 0);
    }
  EXPECT_EQ(reports, 1) << run.output;
}

}  // namespace
