/*
 * Builds one revocation list per CA by writing a small openssl ca database and configuration into
 * the work folder and running openssl on them through the shell. Each list is made as PEM beside
 * its database and then converted to DER in the CRL folder. One issue time is shared by the lists
 * and also forms their file name. The call is all or nothing: the paths placed so far are
 * remembered, and a failing command removes them again.
 */
#include "testing/pki/revocation_lists.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qem::testing {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Time 0 gives 19700101000000Z, 15 characters and the terminator. The same text serves as file
// name and as -crl_lastupdate, so the two always agree.
std::string UtcText(std::time_t at) {
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[20];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
  return text;
}

}  // namespace

std::vector<std::string> PublishNextRevocationLists(const std::string& pkiDir, const std::string& crlFolder,
                                                    const std::string& work, std::time_t issuedAt) {
  // Fixed once before the loop, so a clock tick between two CAs cannot give them different times.
  if (issuedAt == 0) issuedAt = std::time(nullptr);
  struct Ca {
    const char* name;   // folder, certificate <name>.pem and key <name>.key
    const char* index;  // the CA's database of issued certificates; empty: none revoked
  };
  const Ca kCas[] = {{"ca1", "ca1_index.txt"}, {"root_rsa", ""}};
  const std::string file = UtcText(issuedAt) + ".crl";
  std::vector<std::string> placed;
  for (const Ca& ca : kCas) {
    const std::string db = work + "/ca_" + ca.name;
    fs::create_directories(db);
    std::error_code ignored;
    // openssl ca needs a database file even when nothing is revoked, so the CA without an index
    // gets an empty one. Either way an index from an earlier call is replaced.
    if (*ca.index)
      fs::copy_file(pkiDir + "/" + ca.index, db + "/index.txt", fs::copy_options::overwrite_existing);
    else
      std::ofstream(db + "/index.txt").flush();
    // openssl ca takes the list's number from this file; rewriting it restarts the numbering at
    // 1000 on each call.
    std::ofstream(db + "/crlnumber") << "1000\n";
    std::ofstream(db + "/ca.cnf")
        << "[ca]\ndefault_ca = c\n[c]\ndatabase = " << db << "/index.txt\ncrlnumber = " << db
        << "/crlnumber\ndefault_md = sha256\ndefault_crl_days = 30\n"
           "crl_extensions = e\n[e]\nauthorityKeyIdentifier = keyid:always\n";
    const std::string folder = crlFolder + "/" + ca.name;
    fs::create_directories(folder, ignored);
    const std::string target = folder + "/" + file;
    // -gencrl writes PEM, hence the second command; && keeps it from running on a list that was
    // not made.
    const std::string make = "openssl ca -batch -config " + Quote(db + "/ca.cnf") + " -gencrl -crl_lastupdate " + UtcText(issuedAt) + " -cert " +
                             Quote(pkiDir + "/" + ca.name + ".pem") + " -keyfile " +
                             Quote(pkiDir + "/" + ca.name + ".key") + " -out " + Quote(db + "/list.pem") +
                             " >/dev/null 2>&1 && openssl crl -in " + Quote(db + "/list.pem") +
                             " -outform DER -out " + Quote(target);
    // When the second CA fails, its partial file goes and so does the finished list of the first.
    if (std::system(make.c_str()) != 0) {
      fs::remove(target, ignored);
      for (const std::string& done : placed) fs::remove(done, ignored);
      return {};
    }
    placed.push_back(target);
  }
  return placed;
}

}  // namespace qem::testing
