// Certificates for the record and issuer-search tests, made once per program by openssl.
#include "core/cert/tests/cert_record_fixtures.h"

#include <cstdlib>
#include <stdexcept>

#include "core/cert/tests/cert_test_util.h"
#include "testing/files.h"

namespace qem::cert::test {

namespace {

// openssl ca fixes the validity dates; -selfsign signs a root with its own key. The attribute
// certificates are plain DER from asn1parse -genconf (their signature is not checked).
const char kMakeFixtures[] = R"SH(
set -e
d=$1; rm -rf "$d"; mkdir -p "$d/db/new"; cd "$d"
: > db/index.txt
echo "unique_subject = no" > db/index.txt.attr
export D="$d"
cat > ca.cnf <<'CNF'
[ ca_any ]
dir = $ENV::D/db
database = $dir/index.txt
new_certs_dir = $dir/new
serial = $dir/serial
default_md = sha256
policy = policy_any
unique_subject = no
email_in_dn = no
[ policy_any ]
countryName = optional
organizationName = optional
commonName = supplied
[ req ]
distinguished_name = dn
prompt = no
utf8 = yes
string_mask = utf8only
[ dn ]
CN = placeholder
[ ext_root ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ ext_ca ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ ext_ca_no_key_id ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = none
authorityKeyIdentifier = keyid
[ ext_ca_other_key_id ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = 01:02:03:04:05:06:07:08
authorityKeyIdentifier = keyid
[ ext_leaf ]
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ ext_loop ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign
CNF
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }
# issue NAME SUBJECT KEY ISSUER EXT NOT_BEFORE SERIAL: NAME.pem and NAME.der; ISSUER "self"
# signs with KEY, otherwise ISSUER.pem with ISSUER's key file named by the fourth word.
issue() {
  openssl req -new -config ca.cnf -key "$3.key" -subj "$2" -out "$1.csr"
  echo "$7" > db/serial
  if [ "$4" = self ]; then
    set -- "$@" -selfsign -keyfile "$3.key"
  else
    set -- "$@" -cert "$4.pem" -keyfile "$(cat "$4.keyname").key"
  fi
  name=$1 ext=$5 start=$6
  shift 7
  openssl ca -batch -notext -preserveDN -config ca.cnf -name ca_any -extensions "$ext" \
    -startdate "$start" -enddate 20400101000000Z -in "$name.csr" -out "$name.pem" "$@" 2>/dev/null
  openssl x509 -in "$name.pem" -outform DER -out "$name.der"
}
remember() { echo "$2" > "$1.keyname"; }

key root; key inter; key decoy; key loopx; key loopy; key leaf
st="/C=DE/O=Search Test"
issue root "$st/CN=Search Root" root self ext_root 20200101000000Z 10
remember root root
issue root2 "$st/CN=Search Root" root self ext_root 20220101000000Z 11
issue root3 "$st/CN=Search Root" root self ext_root 20250101000000Z 12
issue inter "$st/CN=Search CA" inter root ext_ca 20230101000000Z 20
remember inter inter
issue decoy "$st/CN=Search CA" decoy root ext_ca_no_key_id 20230101000000Z 21
issue decoy_keyid "$st/CN=Search CA" inter root ext_ca_other_key_id 20230101000000Z 22
issue leaf "$st/CN=Search Leaf" leaf inter ext_leaf 20240101000000Z 30
issue old_name "$st/CN=Search CA Old Name" inter root ext_ca 20230101000000Z 23
remember old_name inter
issue leaf_old "$st/CN=Search Leaf Old" leaf old_name ext_leaf 20240101000000Z 31
issue loop_x0 "/CN=Loop X" loopx self ext_loop 20200101000000Z 40; remember loop_x0 loopx
issue loop_y "/CN=Loop Y" loopy loop_x0 ext_loop 20200101000000Z 41; remember loop_y loopy
issue loop_x "/CN=Loop X" loopx loop_y ext_loop 20200101000000Z 42; remember loop_x loopx
issue loop_leaf "/CN=Loop Leaf" leaf loop_x ext_loop 20240101000000Z 43

# The names: a T61String CA (Latin-1 bytes) and a UTF8String leaf with the usual extensions.
cat > names_ca.cnf <<'CNF'
[ req ]
distinguished_name = dn
string_mask = nombstr
prompt = no
utf8 = yes
x509_extensions = ca_ext
[ dn ]
CN = Zertifizierungsstelle Müller
O = Straßen GmbH
C = DE
[ ca_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
cat > names_leaf.cnf <<'CNF'
[ req ]
distinguished_name = dn
string_mask = utf8only
[ dn ]
[ leaf ]
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = clientAuth, emailProtection
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
authorityInfoAccess = OCSP;URI:http://ocsp.example.test/
crlDistributionPoints = URI:http://crl.example.test/ca.crl
1.3.6.1.5.5.7.1.3 = ASN1:SEQUENCE:qc_statements
[ qc_statements ]
compliance = SEQUENCE:qc_compliance
limit = SEQUENCE:qc_limit
[ qc_compliance ]
id = OID:0.4.0.1862.1.1
[ qc_limit ]
id = OID:0.4.0.1862.1.2
value = SEQUENCE:qc_limit_value
[ qc_limit_value ]
currency = PRINTABLESTRING:EUR
amount = INTEGER:5
exponent = INTEGER:3
CNF
key names_ca
openssl req -new -x509 -key names_ca.key -config names_ca.cnf -set_serial 0x1234 -days 30 \
  -out names_ca.pem
openssl x509 -in names_ca.pem -outform DER -out names_ca.der
openssl req -new -key leaf.key -config names_leaf.cnf -utf8 \
  -subj "/CN=Jörg Müller/O=Bäckerei Groß/C=DE" -out names_leaf.csr
openssl x509 -req -in names_leaf.csr -CA names_ca.pem -CAkey names_ca.key \
  -set_serial 0x0102030405060708090A -days 30 -extfile names_leaf.cnf -extensions leaf \
  -out names_leaf.pem 2>/dev/null
openssl x509 -in names_leaf.pem -outform DER -out names_leaf.der

cat > ac.cnf <<'CNF'
asn1 = SEQUENCE:ac
[ ac ]
info = SEQUENCE:acinfo
alg = SEQUENCE:alg
sig = FORMAT:HEX,BITSTRING:00112233
[ ac_v2 ]
info = SEQUENCE:acinfo_v2
alg = SEQUENCE:alg
sig = FORMAT:HEX,BITSTRING:00112233
[ acinfo ]
holder = IMPLICIT:0,SEQUENCE:holder
issuer = SEQUENCE:issuer_names
alg = SEQUENCE:alg
serial = INTEGER:42
validity = SEQUENCE:validity
attributes = SEQUENCE:attributes
extensions = SEQUENCE:extensions
[ acinfo_v2 ]
version = INTEGER:1
holder = IMPLICIT:0,SEQUENCE:holder
issuer = SEQUENCE:issuer_names
alg = SEQUENCE:alg
serial = INTEGER:43
validity = SEQUENCE:validity
attributes = SEQUENCE:attributes
[ holder ]
issuer = SEQUENCE:issuer_names
serial = INTEGER:0x1000
[ issuer_names ]
name = EXPLICIT:4,SEQUENCE:aa_name
[ aa_name ]
rdn = SET:aa_rdn
[ aa_rdn ]
atv = SEQUENCE:aa_atv
[ aa_atv ]
type = OID:commonName
value = UTF8:Attribute Authority
[ alg ]
oid = OID:sha256WithRSAEncryption
params = NULL
[ validity ]
from = GENTIME:20240101000000Z
to = GENTIME:20400101000000Z
[ attributes ]
role = SEQUENCE:role
[ role ]
type = OID:2.5.4.72
values = SET:role_values
[ role_values ]
value = UTF8:Prokurist
[ extensions ]
no_rev = SEQUENCE:no_rev
[ no_rev ]
id = OID:2.5.29.56
value = OCTWRAP,NULL
CNF
openssl asn1parse -genconf ac.cnf -out ac.der > /dev/null
sed 's/^asn1 = SEQUENCE:ac$/asn1 = SEQUENCE:ac_v2/' ac.cnf > ac_v2.cnf
openssl asn1parse -genconf ac_v2.cnf -out ac_v2.der > /dev/null
)SH";

}  // namespace

// The function-local static runs the lambda on the first call only, and the language makes that
// safe when several threads arrive together. Later calls return the same object, so the tests of
// one program share one set of files and pay for the openssl runs once. The files are shared as
// well: a test that changed one would change it for those that run after it.
const RecordFixtures& GetRecordFixtures() {
  static const RecordFixtures fixtures = [] {
    RecordFixtures f;
    // The script deletes and recreates this folder, so files of an earlier run never mix with new
    // ones and nothing else may be kept in it. The path has to be absolute: the script changes
    // into the folder and ca.cnf then finds its database through the same path in the variable D.
    f.dir = qem::testing::TempPath("cert_record");
    // The script gets a path beside the folder, not in it, because its first step removes the
    // folder.
    const std::string script = qem::testing::TempPath("make_cert_record.sh");
    // In the script, issue signs with the key that remember noted for the issuer, so remember must
    // run before a certificate issues another. For leaf_old the issuer is old_name, whose noted
    // key is inter, so inter.key signs. The loop needs a start: loop_x0 signs itself and issues
    // loop_y, then loop_y issues loop_x with the name and key of loop_x0, which closes the circle.
    // The setting unique_subject = no lets openssl ca accept several certificates with one
    // subject, as the three roots need.
    qem::testing::WriteWholeFile(script, kMakeFixtures);
    // The folder becomes $1 of the script. Both paths enter the command line unquoted, so they
    // must hold no blanks or other characters special to the shell. With set -e the script ends at
    // the first command that fails, and the files it would have made later are then absent. The
    // Search and Loop certificates have fixed dates up to 2040, while the names certificates are
    // valid for 30 days from this run.
    Shell("sh " + script + " " + f.dir + " 2>&1");
    return f;
  }();
  return fixtures;
}

// Takes the name with its extension, such as "leaf.der", since File only joins folder and name
// with a slash. The first call in a program makes the fixtures before it reads, so a test needs no
// set-up step of its own.
CqemString FixtureBytes(const std::string& file) {
  return Bytes(ReadWholeFile(GetRecordFixtures().File(file)));
}

}  // namespace qem::cert::test
