#!/usr/bin/env bash
# Builds the test PKI (roots, qualified CA, signers, CRLs, OCSP, time stamps, CMS) with the openssl command line.
#
# Usage: make_pki.sh OUTDIR
# Names, serial numbers and validity dates are fixed; keys are new on every run. OUTDIR is
# replaced as a whole at the end, so a failed run leaves the previous PKI in place.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
out=${1%/}
cnf=$here/pki.cnf
tsa_cnf=$here/tsa.cnf

pin=$(sed -n 's/^[[:space:]]*pin[[:space:]]*=[[:space:]]*\([^[:space:]]*\)[[:space:]]*$/\1/p' \
  "$here/test_pin.conf" | head -n 1)
if [ -z "$pin" ]; then
  echo "make_pki: no pin= line in $here/test_pin.conf" >&2
  exit 1
fi

# Validity of every certificate and the dates of the revocation lists (UTCTime).
not_before=240101000000Z
not_after=400101000000Z
revoked_at=240601000000Z
crl_first=240101000000Z
crl_second=240602000000Z

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$out.tmp.XXXXXX")
trap 'rm -rf "$work"' EXIT
export PKI_WORK=$work
log=$work/openssl.log
manifest=$work/manifest.txt
: >"$manifest"

# Runs one openssl command quietly; on failure shows what it said.
ossl() {
  if ! openssl "$@" >>"$log" 2>&1; then
    echo "make_pki: openssl $1 failed:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

byte() { printf '%b' "\\0$(printf %03o "$1")"; }  # byte N: writes the byte of value N

note() {  # note FILE DESCRIPTION: lists a made file in the manifest
  printf '%s\t%s\n' "$1" "$2" >>"$manifest"
}

new_db() {  # new_db NAME
  mkdir -p "$work/db/$1/new"
  : >"$work/db/$1/index.txt"
  echo "unique_subject = no" >"$work/db/$1/index.txt.attr"
  echo 01 >"$work/db/$1/crlnumber"
}

rsa_key() { ossl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/$1.key"; }
ec_key() {
  ossl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -pkeyopt ec_param_enc:named_curve \
    -out "$work/$1.key"
}

# issue CA_SECTION EXT_SECTION NAME SERIAL SUBJECT [selfsign]: NAME.pem and NAME.der from NAME.key
issue() {
  local ca=$1 ext=$2 name=$3 serial=$4 subject=$5 self=${6:-}
  local db=$work/db/${ca#ca_}
  ossl req -new -config "$cnf" -key "$work/$name.key" ${subject_utf8:+-utf8} -subj "$subject" -out "$work/$name.csr"
  echo "$serial" >"$db/serial"
  local extra=()
  if [ -n "$self" ]; then extra=(-selfsign -keyfile "$work/$name.key"); fi
  ossl ca -batch -notext -preserveDN -config "$cnf" -name "$ca" -extensions "$ext" "${extra[@]}" \
    -startdate "$not_before" -enddate "$not_after" -in "$work/$name.csr" -out "$work/$name.pem"
  ossl x509 -in "$work/$name.pem" -outform DER -out "$work/$name.der"
  rm -f "$work/$name.csr"
}

# gencrl CA_SECTION NAME LAST_UPDATE: NAME.crl (DER) and NAME_crl.pem
gencrl() {
  ossl ca -batch -config "$cnf" -name "$1" -gencrl -crl_lastupdate "$3" -crl_nextupdate "$not_after" \
    -out "$work/$2_crl.pem"
  ossl crl -in "$work/$2_crl.pem" -outform DER -out "$work/$2.crl"
}

for db in root_rsa root_ec ca1 ca1_bulk pss_ca package; do new_db "$db"; done
cp "$here/test_pin.conf" "$work/test_pin.conf"
note test_pin.conf "PIN of the soft token erika.p12 (pin=...)"

# Roots.
rsa_key root_rsa
issue ca_root_rsa ext_root root_rsa 1000 "/C=DE/O=Quillbox Test/CN=Quillbox Test Root RSA" self
note root_rsa.pem "root CA 'Quillbox Test Root RSA', RSA 2048 (+ .der/.key)"
ec_key root_ec
issue ca_root_ec ext_root root_ec 2000 "/C=DE/O=Quillbox Test/CN=Quillbox Test Root EC" self
note root_ec.pem "root CA 'Quillbox Test Root EC', ECDSA P-256 (+ .der/.key)"

# The update-package signing key (a self-signed certificate holding it) and its signers: one
# valid now, one expired in 2021.
rsa_key package_ca
issue ca_package ext_root package_ca 5000 "/C=DE/O=Quillbox Test/CN=Quillbox Test Update Package Key" self
note package_ca.pem "update package-signing key 'Quillbox Test Update Package Key', RSA 2048, self-signed (+ .der/.key)"
rsa_key package_signer
issue ca_package ext_package_signer package_signer 5001 "/C=DE/O=Quillbox Test/CN=Quillbox Test Update Signer"
note package_signer.pem "update package signer under package_ca, valid 2024 to 2040 (+ .der/.key)"
rsa_key package_signer_expired
not_before=200101000000Z not_after=210101000000Z \
  issue ca_package ext_package_signer package_signer_expired 5002 "/C=DE/O=Quillbox Test/CN=Quillbox Test Expired Update Signer"
note package_signer_expired.pem "update package signer under package_ca, valid 2020 to 2021 only (+ .der/.key)"

# The installation verifier's maker certificate (RSA 3072), under the package key's CA.
ossl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out "$work/maker_signer.key"
issue ca_package ext_package_signer maker_signer 5003 "/C=DE/O=Quillbox Test/CN=Quillbox Test Maker Signer"
note maker_signer.pem "signer of the installation's .pcheck files, RSA 3072, under package_ca (+ .der/.key)"

# Qualified CA under the RSA root.
rsa_key ca1
issue ca_root_rsa ext_ca1 ca1 1001 "/C=DE/O=Quillbox Test/CN=Quillbox Test Qualified CA 1"
note ca1.pem "intermediate 'Quillbox Test Qualified CA 1' under Root RSA; CDP and OCSP on 127.0.0.1 (+ .der/.key)"
cat "$work/ca1.pem" "$work/root_rsa.pem" >"$work/chain_rsa.pem"
note chain_rsa.pem "ca1.pem followed by root_rsa.pem"

# End entities.
rsa_key erika
issue ca_ca1 ext_qualified_signer erika 3001 "/C=DE/O=Quillbox Test/GN=Erika/SN=Mustermann/CN=Erika Mustermann"
note erika.pem "signer 'Erika Mustermann': nonRepudiation, QcCompliance, QcSSCD, policy 2.999.1.1; + .der/.key"
rsa_key max
issue ca_ca1 ext_qualified_signer max 3002 "/C=DE/O=Quillbox Test/GN=Max/SN=Mustermann/CN=Max Mustermann"
note max.pem "qualified signer 'Max Mustermann', revoked (keyCompromise) in ca1_revoked.crl (+ .der/.key)"
rsa_key tsa
issue ca_ca1 ext_tsa tsa 3003 "/C=DE/O=Quillbox Test/CN=Quillbox Test TSA"
note tsa.pem "time-stamping authority, EKU timeStamping critical (+ .der/.key)"
rsa_key ocsp
issue ca_ca1 ext_ocsp ocsp 3004 "/C=DE/O=Quillbox Test/CN=Quillbox Test OCSP Responder"
note ocsp.pem "delegated OCSP responder of ca1, EKU OCSPSigning, ocsp-nocheck (+ .der/.key)"
ec_key ec_signer
issue ca_root_ec ext_ec_signer ec_signer 2001 "/C=DE/O=Quillbox Test/GN=Eva/SN=Mustermann/CN=Eva Mustermann"
note ec_signer.pem "signer 'Eva Mustermann' under Root EC, ECDSA P-256 (+ .der/.key)"

# Fixtures of the tendering certificate library (ext_tender, ext_tender_restricted in pki.cnf).
tender_issue() {  # tender_issue EXT NAME SERIAL SUBJECT
  rsa_key "$2"
  ossl req -new -config "$cnf" -key "$work/$2.key" -subj "$4" -out "$work/$2.csr"
  echo "$3" >"$work/db/ca1/serial"
  ossl ca -batch -notext -preserveDN -config "$cnf" -name ca_ca1 -policy policy_tender -extensions "$1" \
    -startdate "$not_before" -enddate "$not_after" -in "$work/$2.csr" -out "$work/$2.pem"
  ossl x509 -in "$work/$2.pem" -outform DER -out "$work/$2.der"
  rm -f "$work/$2.csr"
}
tender_issue ext_tender tender_ext 3101 "/C=DE/O=Quillbox Test/OU=Vergabe+CN=Erika Mustermann/serialNumber=4711"
note tender_ext.pem "multi-valued RDN, e-mail and telesec other-name SANs, issuer alt names, qcStatements, liability TRUE, restriction (+ .der/.key)"
tender_issue ext_tender_restricted tender_pseudonym 3102 "/pseudonym=Erika P."
note tender_pseudonym.pem "subject with only a pseudonym; restriction, then liability flag FALSE (+ .der/.key)"

# RSA keys labelled id-RSASSA-PSS (RFC 4055): a CA with an unrestricted key under the RSA root,
# and a signer under it whose key is restricted to SHA-256, MGF1 with SHA-256, salts of at least
# 32 bytes. pss_signer_rsa.key is the signer's key without the label, so tests can make the
# signatures openssl refuses to make with the restricted key.
ossl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -out "$work/pss_ca.key"
issue ca_root_rsa ext_pss_ca pss_ca 1002 "/C=DE/O=Quillbox Test/CN=Quillbox Test PSS CA"
note pss_ca.pem "CA 'Quillbox Test PSS CA' under Root RSA, key id-RSASSA-PSS without parameters (+ .der/.key)"
ossl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_pss_keygen_md:sha256 \
  -pkeyopt rsa_pss_keygen_mgf1_md:sha256 -pkeyopt rsa_pss_keygen_saltlen:32 -out "$work/pss_signer.key"
issue ca_pss_ca ext_ec_signer pss_signer 4001 "/C=DE/O=Quillbox Test/GN=Paul/SN=Mustermann/CN=Paul Mustermann"
note pss_signer.pem "signer 'Paul Mustermann' under the PSS CA, key id-RSASSA-PSS SHA-256/MGF1-SHA-256/salt 32 (+ .der/.key)"
pss_key_at=$(openssl asn1parse -in "$work/pss_signer.key" | awk -F: '/OCTET STRING/ { print $1; exit }' | tr -d ' ')
ossl asn1parse -in "$work/pss_signer.key" -strparse "$pss_key_at" -noout -out "$work/pss_signer_rsa.der"
ossl rsa -inform DER -in "$work/pss_signer_rsa.der" -out "$work/pss_signer_rsa.key"
rm -f "$work/pss_signer_rsa.der"
note pss_signer_rsa.key "the key of pss_signer.key as a plain RSA key (PKCS#1 PEM)"
gencrl ca_pss_ca pss_ca "$crl_second"
note pss_ca.crl "CRL of the PSS CA (lastUpdate 2024-06-02), signed with RSASSA-PSS, no entries (DER; PEM in pss_ca_crl.pem)"
ossl ocsp -issuer "$work/pss_ca.pem" -cert "$work/pss_signer.pem" -no_nonce -reqout "$work/ocsp_req_paul.der"
ossl ocsp -index "$work/db/pss_ca/index.txt" -CA "$work/pss_ca.pem" -rsigner "$work/pss_ca.pem" -rkey "$work/pss_ca.key" \
  -rsigopt rsa_padding_mode:pss -ndays 3650 -reqin "$work/ocsp_req_paul.der" -respout "$work/ocsp_resp_paul.der"
rm -f "$work/ocsp_req_paul.der"
note ocsp_resp_paul.der "OCSP response by the PSS CA itself (RSASSA-PSS, its certificate carried): pss_signer good"

# Revocation lists: ca1 before and after Max's revocation, and the RSA root's.
gencrl ca_ca1 ca1_empty "$crl_first"
note ca1_empty.crl "CRL of ca1, no entries, CRL number 1 (DER; PEM in ca1_empty_crl.pem)"
ossl ca -batch -config "$cnf" -name ca_ca1 -revoke "$work/max.pem" -crl_reason keyCompromise
# openssl stamps the revocation with the current time; pin it.
awk -F'\t' 'BEGIN { OFS = "\t" } $1 == "R" { sub(/^[0-9]+Z/, d, $3) } { print }' d="$revoked_at" \
  "$work/db/ca1/index.txt" >"$work/db/ca1/index.txt.new"
mv "$work/db/ca1/index.txt.new" "$work/db/ca1/index.txt"
gencrl ca_ca1 ca1_revoked "$crl_second"
note ca1_revoked.crl "CRL of ca1 revoking max (3002, keyCompromise), CRL number 2 (DER; PEM in ca1_revoked_crl.pem)"
gencrl ca_root_rsa root_rsa "$crl_first"
note root_rsa.crl "CRL of Root RSA, no entries (DER; PEM in root_rsa_crl.pem)"
cp "$work/db/ca1/index.txt" "$work/ca1_index.txt"
cp "$work/db/ca1/index.txt.attr" "$work/ca1_index.txt.attr"
note ca1_index.txt "openssl ca database of ca1 (erika, tsa, ocsp valid; max revoked), for 'openssl ocsp -index'"

# 10,000 revoked entries under ca1, made as one database and signed once.
awk -v d="$revoked_at" -v e="$not_after" 'BEGIN {
  for (i = 0; i < 10000; i++)
    printf "R\t%s\t%s,keyCompromise\t%06X\tunknown\t/CN=Bulk Revoked %d\n", e, d, 1048576 + i, i
}' >"$work/db/ca1_bulk/index.txt"
gencrl ca_ca1_bulk ca1_large "$crl_second"
rm -f "$work/ca1_large_crl.pem"
note ca1_large.crl "CRL of ca1 with 10,000 entries (serials 100000 to 10270F), for benchmarks (DER)"

# Soft token; the password goes through the environment, never the command line.
QEM_PKI_PIN=$pin ossl pkcs12 -export -name "Erika Mustermann" -inkey "$work/erika.key" -in "$work/erika.pem" \
  -certfile "$work/chain_rsa.pem" -passout env:QEM_PKI_PIN -out "$work/erika.p12"
note erika.p12 "PKCS#12 of Erika: key, certificate, ca1 and root; password is the PIN of test_pin.conf"

# OCSP: one request and one signed response per signer.
for who in erika max; do
  ossl ocsp -issuer "$work/ca1.pem" -cert "$work/$who.pem" -no_nonce -reqout "$work/ocsp_req_$who.der"
  ossl ocsp -index "$work/ca1_index.txt" -CA "$work/ca1.pem" -rsigner "$work/ocsp.pem" -rkey "$work/ocsp.key" \
    -ndays 3650 -reqin "$work/ocsp_req_$who.der" -respout "$work/ocsp_resp_$who.der"
done
note ocsp_req_erika.der "OCSP request for erika (SHA-1 CertID, no nonce)"
note ocsp_resp_erika.der "OCSP response by ocsp.pem: erika good"
note ocsp_req_max.der "OCSP request for max (SHA-1 CertID, no nonce)"
note ocsp_resp_max.der "OCSP response by ocsp.pem: max revoked (keyCompromise)"

# Time stamp over a small file.
printf 'Quillbox test data to be time-stamped.\n' >"$work/ts_data.txt"
echo 01 >"$work/db/tsa_serial"
ossl ts -query -data "$work/ts_data.txt" -sha256 -cert -out "$work/ts_query.tsq"
ossl ts -reply -config "$tsa_cnf" -queryfile "$work/ts_query.tsq" -out "$work/ts_reply.tsr"
ossl ts -reply -config "$tsa_cnf" -in "$work/ts_reply.tsr" -token_out -out "$work/ts_token.der"
note ts_data.txt "data covered by the time stamp"
note ts_query.tsq "RFC 3161 request over ts_data.txt (SHA-256, certificate requested)"
note ts_reply.tsr "RFC 3161 response of tsa.pem"
note ts_token.der "the time-stamp token (CMS SignedData) of ts_reply.tsr"

# CMS signatures by Erika.
printf 'Quillbox test document signed by Erika Mustermann.\n' >"$work/cms_data.txt"
cms_sign=(cms -sign -binary -md sha256 -in "$work/cms_data.txt" -signer "$work/erika.pem" -inkey "$work/erika.key"
  -certfile "$work/ca1.pem" -outform DER)
ossl "${cms_sign[@]}" -nodetach -out "$work/cms_attached.p7m"
ossl "${cms_sign[@]}" -out "$work/cms_detached.p7s"
ossl "${cms_sign[@]}" -nodetach -stream -out "$work/cms_streamed.p7m"
note cms_data.txt "the text signed in the cms_* files"
note cms_attached.p7m "CMS SignedData by erika with the content (DER)"
note cms_detached.p7s "CMS SignedData by erika without the content (DER)"
note cms_streamed.p7m "CMS SignedData by erika with the content, BER with indefinite lengths"
ossl cms -sign -binary -md sha256 -in "$work/cms_data.txt" -signer "$work/pss_signer.pem" \
  -inkey "$work/pss_signer.key" -keyopt rsa_padding_mode:pss -keyopt rsa_pss_saltlen:32 \
  -certfile "$work/pss_ca.pem" -outform DER -nodetach -out "$work/cms_pss.p7m"
note cms_pss.p7m "CMS SignedData by pss_signer (RSASSA-PSS, SHA-256, salt 32) with the content and the PSS CA (DER)"

# Malformed files for parser tests.
size=$(wc -c <"$work/erika.der")
head -c $((size / 2)) "$work/erika.der" >"$work/bad_cert_truncated.der"
note bad_cert_truncated.der "first half of erika.der"
{ printf '\061'; tail -c +2 "$work/erika.der"; } >"$work/bad_cert_tag.der"
note bad_cert_tag.der "erika.der with its outer tag 0x30 changed to 0x31 (SET)"
head_bytes=$(od -An -tx1 -N2 "$work/ca1_revoked.crl" | tr -d ' \n')
if [ "$head_bytes" != 3082 ]; then
  echo "make_pki: unexpected CRL header $head_bytes" >&2
  exit 1
fi
crl_size=$(wc -c <"$work/ca1_revoked.crl")
long=$((crl_size - 4 + 256))
{
  printf '\060\202'
  byte $((long >> 8))
  byte $((long & 255))
  tail -c +5 "$work/ca1_revoked.crl"
} >"$work/bad_crl_length.crl"
note bad_crl_length.crl "ca1_revoked.crl with an outer length 256 bytes beyond the file"

# The simulated signature card's key and its qualified certificate, issued last so that no list
# or database copy above sees it.
rsa_key card
issue ca_ca1 ext_qualified_signer card 3099 "/C=DE/O=Quillbox Test/GN=Karla/SN=Kartenfrau/CN=Karla Kartenfrau"
note card.pem "signature card key 'Karla Kartenfrau' (RSA 2048) for the card simulator, qualified under ca1 (+ .der/.key)"

# The bank of the banking jobs: its certificate carries the bank policy; bank_nopolicy is the
# same key under the qualified signer's profile, without it.
rsa_key bank
issue ca_ca1 ext_bank bank 3201 "/C=DE/O=Quillbox Test Bank/CN=Quillbox Test Bank Signer"
note bank.pem "bank signer (RSA 2048) with policy 1.3.6.1.4.1.32473.3.49.1 under ca1 (+ .der/.key)"
cp "$work/bank.key" "$work/bank_nopolicy.key"
issue ca_ca1 ext_qualified_signer bank_nopolicy 3202 "/C=DE/O=Quillbox Test Bank/CN=Quillbox Test Bank Without Policy"
note bank_nopolicy.pem "the bank's key in a certificate without the bank policy (+ .der/.key)"
# Erika's encryption key and certificate (keyEncipherment, for envelopes) and its soft token.
rsa_key erika_enc
issue ca_ca1 ext_encryption erika_enc 3100 "/C=DE/O=Quillbox Test/GN=Erika/SN=Mustermann/CN=Erika Mustermann"
note erika_enc.pem "encryption certificate of 'Erika Mustermann' under ca1: keyEncipherment only (+ .der/.key)"
QEM_PKI_PIN=$pin ossl pkcs12 -export -name "Erika Mustermann" -inkey "$work/erika_enc.key" -in "$work/erika_enc.pem" \
  -certfile "$work/chain_rsa.pem" -passout env:QEM_PKI_PIN -out "$work/erika_enc.p12"
note erika_enc.p12 "PKCS#12 of Erika's encryption key and certificate with ca1 and root; password as erika.p12"
# Two authorised openers of tenders (keyEncipherment under ca1) and one whose certificate expired.
for opener in opener_a:3301:Anna opener_b:3302:Bernd; do
  IFS=: read -r name serial given <<<"$opener"
  rsa_key "$name"
  issue ca_ca1 ext_encryption "$name" "$serial" "/C=DE/O=Quillbox Test/CN=$given Opener"
  note "$name.pem" "encryption certificate of the opener '$given Opener' under ca1 (+ .der/.key)"
done
rsa_key opener_expired
not_before=200101000000Z not_after=210101000000Z \
  issue ca_ca1 ext_encryption opener_expired 3303 "/C=DE/O=Quillbox Test/CN=Expired Opener"
note opener_expired.pem "encryption certificate of 'Expired Opener' under ca1, valid 2020 to 2021 only (+ .der/.key)"

# The simulated signature card's authentication certificate: the card's key under a
# digitalSignature profile (the banking authentication signs with it).
cp "$work/card.key" "$work/card_auth.key"
issue ca_ca1 ext_package_signer card_auth 3203 "/C=DE/O=Quillbox Test/GN=Karla/SN=Kartenfrau/CN=Karla Kartenfrau Authentisierung"
note card_auth.pem "authentication certificate of the simulated card's key (digitalSignature) under ca1 (+ .der/.key)"
rsa_key tls_localhost
issue ca_ca1 ext_tls_localhost tls_localhost 3204 "/C=DE/O=Quillbox Test/CN=localhost"
note tls_localhost.pem "TLS server under ca1: serverAuth, SAN DNS:localhost and IP:127.0.0.1 (+ .der/.key)"
# A qualified signer whose name has umlauts and a sharp s (the subject in UTF-8).
rsa_key juergen
subject_utf8=1 issue ca_ca1 ext_qualified_signer juergen 3205 \
  "/C=DE/O=Quillbox Test/GN=Jürgen/SN=Gräßle-Öztürk/CN=Jürgen Gräßle-Öztürk"
note juergen.pem "qualified signer 'Jürgen Gräßle-Öztürk' under ca1, subject in UTF-8 (+ .der/.key)"

# Attribute certificates (RFC 5755, v2) of Erika's signature certificate, issued by ca1 as the
# attribute authority. openssl has no command for them: the DER is put together here in hex and
# the TBS signed with `openssl dgst`.
hex_of() { od -An -tx1 -v | tr -d ' \n'; }  # stdin as lower-case hex
der_tlv() {                                 # der_tlv TAG HEX: one DER element
  local n=$((${#2} / 2))
  if [ "$n" -lt 128 ]; then printf '%s%02x%s' "$1" "$n" "$2"
  elif [ "$n" -lt 256 ]; then printf '%s81%02x%s' "$1" "$n" "$2"
  else printf '%s82%04x%s' "$1" "$n" "$2"; fi
}
tbs_field() {  # tbs_field DER_FILE N: the N-th field of a certificate's TBS, as hex
  local at hl l
  read -r at hl l < <(openssl asn1parse -inform DER -in "$1" |
    sed -n 's/^ *\([0-9]*\):d=2 *hl= *\([0-9]*\) *l= *\([0-9]*\) .*/\1 \2 \3/p' | sed -n "$2p")
  tail -c +$((at + 1)) "$1" | head -c $((hl + l)) | hex_of
}
# attribute_cert NAME HOLDER_DER SERIAL_HEX ROLE_URI: NAME.der, holder by issuer and serial.
attribute_cert() {
  local issuer serial sha256_rsa holder v2form validity role tbs
  serial=$(tbs_field "$2" 2)
  issuer=$(tbs_field "$2" 4)
  sha256_rsa=300d06092a864886f70d01010b0500
  holder=$(der_tlv 30 "$(der_tlv a0 "$(der_tlv 30 "$(der_tlv a4 "$issuer")")$serial")")
  v2form=$(der_tlv a0 "$(der_tlv 30 "$(der_tlv a4 "$issuer")")")
  validity=$(der_tlv 30 "$(der_tlv 18 "$(printf '20%s' "${not_before%Z}" | hex_of)5a")$(der_tlv 18 \
    "$(printf '20%s' "${not_after%Z}" | hex_of)5a")")
  # id-at-role (2.5.4.72), RoleSyntax with the roleName as a URI.
  role=$(der_tlv 30 "$(der_tlv 06 550448)$(der_tlv 31 "$(der_tlv 30 "$(der_tlv a1 "$(der_tlv 86 \
    "$(printf '%s' "$4" | hex_of)")")")")")
  tbs=$(der_tlv 30 "020101$holder$v2form$sha256_rsa$(der_tlv 02 "$3")$validity$(der_tlv 30 "$role")")
  printf '%b' "$(sed 's/../\\x&/g' <<<"$tbs")" >"$work/$1.tbs"
  ossl dgst -sha256 -sign "$work/ca1.key" -out "$work/$1.sig" "$work/$1.tbs"
  ossl x509 -in "$work/ca1.pem" -pubkey -noout -out "$work/$1.pub"
  ossl dgst -sha256 -verify "$work/$1.pub" -signature "$work/$1.sig" "$work/$1.tbs"
  printf '%b' "$(sed 's/../\\x&/g' <<<"$(der_tlv 30 "$tbs$sha256_rsa$(der_tlv 03 "00$(hex_of <"$work/$1.sig")")")")" \
    >"$work/$1.der"
  ossl asn1parse -inform DER -in "$work/$1.der"
  rm -f "$work/$1.tbs" "$work/$1.sig" "$work/$1.pub"
}
attribute_cert erika_ac1 "$work/erika.der" 1f41 "urn:quillbox:test:role:prokurist"
note erika_ac1.der "attribute certificate (RFC 5755 v2) of erika.der by ca1: role urn:quillbox:test:role:prokurist"
attribute_cert erika_ac2 "$work/erika.der" 1f42 "urn:quillbox:test:role:bevollmaechtigte"
note erika_ac2.der "attribute certificate (RFC 5755 v2) of erika.der by ca1: role urn:quillbox:test:role:bevollmaechtigte"

cms_head=$(od -An -tx1 -N2 "$work/cms_streamed.p7m" | tr -d ' \n')
if [ "$cms_head" != 3080 ]; then
  echo "make_pki: cms_streamed.p7m is not indefinite-length BER ($cms_head)" >&2
  exit 1
fi

# Check the manifest, drop the working state, and swap the result in.
while IFS=$'\t' read -r file _; do
  [ -s "$work/$file" ] || { echo "make_pki: $file was not made" >&2; exit 1; }
done <"$manifest"
note manifest.txt "this list: file, tab, description"
rm -rf "$work/db" "$log"
chmod 755 "$work"
rm -rf "$out.old"
if [ -e "$out" ]; then mv "$out" "$out.old"; fi
mv "$work" "$out"
rm -rf "$out.old"
trap - EXIT
echo "make_pki: test PKI in $out"
