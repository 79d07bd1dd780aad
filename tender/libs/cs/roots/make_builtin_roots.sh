#!/usr/bin/env bash
# Makes the built-in root list of the fixed store: self-signed RSA roots with the listed
# subjects, key sizes, signature algorithms and periods, written as "<flags> <DER in hex>" lines.
# The keys live only in a temporary folder that is removed at the end, so no build folder holds
# the key of a root the store trusts. A release replaces the file with the real roots.
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > ca.cnf <<'CNF'
oid_section = new_oids
[new_oids]
nameDistinguisher = 0.2.262.1.10.7.20
[ca]
default_ca = root
[root]
database = index.txt
new_certs_dir = .
serial = serial
policy = anything
unique_subject = no
copy_extensions = none
preserve = yes
[anything]
countryName = optional
organizationName = optional
organizationalUnitName = optional
nameDistinguisher = optional
commonName = supplied
pseudonym = optional
[req]
distinguished_name = dn
string_mask = utf8only
[dn]
[root_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF

# number|flags|bits|digest|from|to|subject
rows=(
  "01|15|1024|ripemd160|1999|2004|/C=DE/O=Regulierungsbehörde für Telekommunikation und Post (RegTP)/nameDistinguisher=1/CN=4R-CA 1:PN"
  "02|15|1024|ripemd160|2000|2005|/C=DE/O=Regulierungsbehörde für Telekommunikation und Post (RegTP)/nameDistinguisher=1/CN=5R-CA 1:PN"
  "03|15|1024|ripemd160|2001|2005|/C=DE/O=Regulierungsbehörde für Telekommunikation und Post (RegTP)/nameDistinguisher=1/CN=6R-Ca 1:PN"
  "04|15|1024|ripemd160|2001|2006|/C=DE/O=Regulierungsbehörde für Telekommunikation und Post (RegTP)/nameDistinguisher=1/CN=7R-CA 1:PN"
  "05|15|1024|ripemd160|2004|2007|/C=DE/O=Regulierungsbehörde für Telekommunikation und Post (RegTP)/CN=8R-CA 1:PN"
  "06|15|1024|ripemd160|2005|2007|/C=DE/O=Bundesnetzagentur/CN=10R-CA 1:PN"
  "07|7|1024|ripemd160|2005|2007|/C=DE/O=Bundesnetzagentur/CN=11R-CA 1:PN"
  "08|7|1024|sha1|2001|2007|/C=DE/O=Morvane Trust Center/CN=Morvane Qualified CA"
  "09|7|1024|sha1|2003|2007|/C=DE/O=Morvane Trust Center/CN=Morvane Qualified CA 2003 1:PN/pseudonym=Morvane Qualified CA 2003 1:PN"
  "10|7|2048|sha1|2006|2011|/C=DE/O=Morvane Trust Center/CN=Morvane Qualified Root CA 1 2006:PN"
  "11|7|2048|sha1|2006|2011|/C=DE/O=Morvane Trust Center/CN=Morvane Qualified Root CA 2 2006:PN"
  "12|7|1024|sha1|2002|2007|/C=DE/O=Morvane Trust Center/CN=Morvane Kammer Qualified CA 1:PN"
  "13|7|2048|sha1|2003|2028|/C=DE/O=Quorel Signaturdienste GmbH/CN=Quorel Root CA"
  "14|7|2048|sha1|2005|2009|/C=DE/O=Quorel Signaturdienste GmbH/CN=Quorel Qualified Root CA 2005-001:PN"
  "15|7|2048|sha1|2006|2010|/C=DE/O=Quorel Signaturdienste GmbH/CN=Quorel Qualified Root CA 2006-001:PN"
  "16|7|2048|sha256|2007|2011|/C=DE/O=Quorel Signaturdienste GmbH/CN=Quorel Qualified Root CA 2007-001:PN"
  "17|7|2048|sha256|2007|2011|/C=DE/O=Quorel Signaturdienste GmbH/CN=Quorel Qualified Root CA 2007-002:PN"
  "18|7|2048|sha1|2005|2030|/C=DE/O=Quorel Signaturdienste GmbH/CN=Quorel Authentication and Encryption Root CA 2005:PN"
  "19|7|4096|sha1|2005|2025|/C=ch/O=Swisscom/OU=Digital Certificate Services/CN=Swisscom Root CA 1"
)

{
  echo "# Built-in roots of the fixed store: <flags> <certificate DER in hex>, one per line."
  for row in "${rows[@]}"; do
    IFS='|' read -r number flags bits digest from to subject <<< "$row"
    : > index.txt
    # Serials 25 to 37 (hex): the sixth root (10R-CA) gets 2A.
    printf '%X\n' $((0x24 + 10#$number)) > serial
    openssl genrsa -out key.pem "$bits" 2>/dev/null
    openssl req -new -config ca.cnf -utf8 -key key.pem -subj "$subject" -out req.pem
    openssl ca -batch -config ca.cnf -selfsign -keyfile key.pem -in req.pem -md "$digest" -utf8 \
      -startdate "${from}0101000000Z" -enddate "${to}1231235959Z" -extensions root_ext \
      -extfile ca.cnf -notext -out cert.pem 2>/dev/null
    openssl x509 -in cert.pem -outform DER -out cert.der
    echo "$flags $(od -An -v -tx1 cert.der | tr -d ' \n')"
  done
} > "$out.tmp"
mv "$out.tmp" "$out"
