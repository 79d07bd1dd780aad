#!/usr/bin/env bash
# Puts the test PKI's public half into the staged installation, so the staged kernel verifies
# the soft token's signatures: Root RSA as a trusted root (a certificate container in a
# sub-folder of the trust-list folder, Data/CTLs/test/), CA 1 as a known CA
# certificate (Data/PKDs/), and both revocation lists in the CRL folder's layout (one folder per
# CA holding its certificate and its lists, named by their thisUpdate). The tendering side gets
# the same root and CA in its installation store (Data/pelmo_trust.zip, a ZIP certificate store:
# roots under root/, CA certificates under inter/), so the openers' certificates the test PKI
# issues pass the signing application's checks as the kernel's do. Writes the option values
# that name these folders, and the installation folder, to a registry file for qemregedit.
# The stage's data files (the algorithm catalogue and the installation's OID names) are signed
# with a key of this build, whose public half the registry names as the installation's data
# key, so the module signature checker accepts them (the default key file stays absent, as in an
# installation without one).
#   stage_test_pki.sh <pki folder> <stage> <registry file to write> <data key to use or make>
#                     <OID name file to install>
set -euo pipefail
pki=$1
stage=$2
reg=$3
key=$4
oid_names=$5
here=$(cd "$(dirname "$0")" && pwd)
data="$stage/Data"
mkdir -p "$data/CTLs/test" "$data/PKDs" "$data/CRLs/ca1" "$data/CRLs/root_rsa"
rm -f "$data/CTLs/root_rsa.der" "$data/CTLs/test/roots.zip.tmp"
(cd "$pki" && zip -q -X "$data/CTLs/test/roots.zip.tmp" root_rsa.der)
mv -f "$data/CTLs/test/roots.zip.tmp" "$data/CTLs/test/roots.zip"
install -m 0644 "$pki/ca1.der" "$data/PKDs/ca1.der"

# list CA_FOLDER CA_CERT CRL: the CA's certificate and its list, named by the list's thisUpdate.
list() {
  local folder="$data/CRLs/$1" updated name
  install -m 0644 "$pki/$2" "$folder/$2"
  updated=$(openssl crl -in "$pki/$3" -inform DER -noout -lastupdate | sed 's/^lastUpdate=//')
  name=$(date -u -d "$updated" +%Y%m%d%H%M%SZ)
  rm -f "$folder"/*.crl
  install -m 0644 "$pki/$3" "$folder/$name.crl"
}
list ca1 ca1.der ca1_empty.crl
list root_rsa root_rsa.der root_rsa.crl

# The revocation-list module's download entries for the lists' distribution points: the lists
# stay local (Refresh=never), so the staged verification reads these folders and downloads
# nothing.
tmp="$data/qemSOL.ini.tmp"
{
  printf '[Quillbox Test Qualified CA 1]\r\nDescription=Quillbox Test Qualified CA 1\r\nType=CRL\r\n'
  printf 'URL=http://127.0.0.1:18080/ca1.crl\r\nDirectory=CRLs\r\nFolder=ca1\r\nRefresh=never\r\n\r\n'
  printf '[Quillbox Test Root RSA]\r\nDescription=Quillbox Test Root RSA\r\nType=CRL\r\n'
  printf 'URL=http://127.0.0.1:18080/rsa.crl\r\nDirectory=CRLs\r\nFolder=root_rsa\r\nRefresh=never\r\n'
} > "$tmp"
mv -f "$tmp" "$data/qemSOL.ini"

# The tendering side's store; its map is a cache the store rebuilds.
store="$data/pelmo_trust.zip"
parts=$(mktemp -d)
trap 'rm -rf "$parts"' EXIT
mkdir -p "$parts/root" "$parts/inter"
install -m 0644 "$pki/root_rsa.der" "$parts/root/root_rsa.der"
install -m 0644 "$pki/ca1.der" "$parts/inter/ca1.der"
rm -f "$store.tmp" "$store.map"
(cd "$parts" && zip -q -X -D "$store.tmp" root/root_rsa.der inter/ca1.der)
mv -f "$store.tmp" "$store"

# The data key (made once per build, readable by the owner alone), the signed catalogue and
# the signed OID names.
if [ ! -s "$key" ]; then
  (umask 077; openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$key.tmp" 2>/dev/null)
  mv -f "$key.tmp" "$key"
fi
rm -f "$data/qemDataKey.pem"
openssl pkey -in "$key" -pubout -out "$data/qemStageDataKey.pem.tmp"
mv -f "$data/qemStageDataKey.pem.tmp" "$data/qemStageDataKey.pem"
install -m 0644 "$here/stage_qemAlgCat.ini" "$data/qemAlgCat.ini"
openssl dgst -sha256 -sign "$key" -out "$data/qemAlgCat.ini.sig.tmp" "$data/qemAlgCat.ini"
mv -f "$data/qemAlgCat.ini.sig.tmp" "$data/qemAlgCat.ini.sig"
# signed NAME SOURCE: the data file in place beside its detached signature.
signed() {
  install -m 0644 "$2" "$data/$1.tmp"
  openssl dgst -sha256 -sign "$key" -out "$data/$1.sig.tmp" "$data/$1.tmp"
  mv -f "$data/$1.tmp" "$data/$1"
  mv -f "$data/$1.sig.tmp" "$data/$1.sig"
}
signed qemOID.ini "$oid_names"

# Options 0x30 (revocation lists), 0x31 (CA certificates), 0x32 (trusted roots): text options.
option() {
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x%08X]\r\n"Type"=dword:00000008\r\n"DefaultValue"="%s"\r\n\r\n' "$1" "$2"
}
tmp="$reg.tmp"
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  # The installation folder, as the installer writes it: the connector tells by it that it runs
  # in the installation (options from the options server, not from a file beside the program).
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox]\r\n"InstallDir"="%s/"\r\n\r\n' "$stage"
  option 0x30 "$data/CRLs/"
  option 0x31 "$data/PKDs/"
  option 0x32 "$data/CTLs/"
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\ModuleSignature]\r\n"PublicKey"="%s"\r\n\r\n' \
    "$data/qemStageDataKey.pem"
} > "$tmp"
mv -f "$tmp" "$reg"
