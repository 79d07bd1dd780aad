// A large revocation list made with the openssl command line for the CRL benches: an index of
// revoked serials, then `openssl ca -gencrl` by a fresh P-256 CA.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qem::bench {

// Writes folder/crl.der listing the serials step, 2 * step, ..., entries * step (hex, zero-padded
// to width digits in the index); false when the script fails or leaves no list.
inline bool MakeRevocationList(const std::string& folder, int entries, int step, int width) {
  static const char kMakeCrl[] = R"SH(
set -e
d=$1; n=$2; step=$3; width=$4; cd "$d"; mkdir -p newcerts; echo 01 > crlnumber
awk -v n="$n" -v step="$step" -v serial="%0${width}X" 'BEGIN { for (i = 1; i <= n; i++)
  printf "R\t510715120000Z\t240115093000Z,keyCompromise\t" serial "\tunknown\t/CN=Entry %d\n", step * i, i }' > index.txt
cat > ca.cnf <<CNF
[ ca ]
default_ca = ca_default
[ ca_default ]
dir = $d
database = \$dir/index.txt
new_certs_dir = \$dir/newcerts
certificate = \$dir/ca.pem
private_key = \$dir/ca.key
crlnumber = \$dir/crlnumber
default_md = sha256
default_crl_days = 30
[ req ]
distinguished_name = dn
[ dn ]
CNF
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem \
  -subj "/CN=Bench CA" -days 30 -config ca.cnf 2>/dev/null
openssl ca -config ca.cnf -gencrl -out crl.pem 2>/dev/null
openssl crl -in crl.pem -outform DER -out crl.der
)SH";
  const auto quote = [](const std::string& text) {
    std::string out = "'";
    for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
  };
  const std::string command = "bash -c " + quote(kMakeCrl) + " make " + quote(folder) + " " +
                              std::to_string(entries) + " " + std::to_string(step) + " " +
                              std::to_string(width) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::exists(folder + "/crl.der");
}

}  // namespace qem::bench
