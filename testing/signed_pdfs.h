// Signed PDFs made outside the suite, for the verification roads: signed by pdfsig (NSS, whose
// values are BER with indefinite lengths) with an NSS database made from the test PKI's
// signer, signed by openssl cms over ranges cut here (without /Name, as a certification,
// with ranges that do not describe the file), changed by incremental updates written here, and
// encrypted by qpdf; time-stamped by openssl ts. Each case names the verdict a strict validator
// gives per signature.
#pragma once

#include <string>
#include <vector>

namespace qem::testing {

struct OutsideSignedPdf {
  std::string name;  // what the case is
  std::string path;
  // Per signature, the earliest signed first: true when a strict validator finds it valid
  // (its value verifies and nothing after it changed what it does not permit).
  std::vector<bool> valid;
  // Per signature: its ranges describe the file (false: the roads answer the range error).
  std::vector<bool> rangesHold;
  bool coversWholeFile = true;  // the last signature's ranges reach the end of the file
  // Only an earlier signature's value is broken: the document itself is as signed.
  bool onlyAnEarlierValueBroken = false;
  bool aesEncrypted = false;  // read through the kit's AES decryption; the kit signs RC4 files only
  bool lastIsTimeStamp = false;  // the last signature is a document time stamp (/ETSI.RFC3161)
  bool pdfsigAgrees = false;  // pdfsig finds the same signatures valid (it judges no later changes)
  bool valueUnreadable = false;  // a signature's /Contents holds a byte that is no hex digit
};

// Makes every case in folder (which must exist); fails the calling test when a tool fails.
std::vector<OutsideSignedPdf> MakeOutsideSignedPdfs(const std::string& folder);

// Document time stamps (/DocTimeStamp, /ETSI.RFC3161) by openssl ts with the test PKI's time
// stamp authority, made in folder: alone, changed after stamping, over other bytes, by an
// authority outside the test PKI, and after a signature.
std::vector<OutsideSignedPdf> MakeDocumentTimeStampPdfs(const std::string& folder);

// The pieces, for tests of their own.
// A one-page PDF with a content stream (object 4), an empty signature field "Leer" when asked.
std::string UnsignedPdf(bool emptyField);
// A one-page PDF signed by openssl cms with Erika's key: catalog 1, pages 2, page 3 (annotations
// [6 0 R]), content 4, font 5, the signed field 6 in the form's /Fields, its signature 7; a
// certification of level docMdp when it is not 0; moreAnnots adds entries to the page's /Annots.
std::string OpensslSignedPdf(const std::string& folder, int docMdp = 0, const std::string& moreAnnots = {});
// Variants of OpensslSignedPdf: a byte of the value's zero padding that is no hex digit; the
// signed field held by neither the form nor the page (its value sound, or with a byte that is
// no hex digit); the ranges set and /Contents left its placeholder of zeros; a second field
// signed in an update by Karla Kartenfrau, another signer of the test PKI, or left a
// placeholder of zeros there.
enum class SignedVariant { kPaddingNotHex, kOrphan, kOrphanNotHex, kUnfilled, kSecondSigner, kSignedThenUnfilled };
std::string OpensslSignedVariant(const std::string& folder, SignedVariant variant);
// Signs input into output with pdfsig (a new field named field, or the field to fill with
// fill set); the NSS database is made in folder on first use.
bool PdfsigSign(const std::string& folder, const std::string& input, const std::string& output,
                const std::string& field, bool fill = false, const std::string& ownerPassword = {});
// Appends an incremental update that gives the objects (number, body) new definitions.
std::string AppendUpdate(const std::string& pdf, const std::vector<std::pair<int, std::string>>& objects);

}  // namespace qem::testing
