// The signed-PDF split: the bytes a signature covers, the signature, what follows the signed
// bytes, and a short text with the signing date and the signer's name, as files beside the PDF.
#pragma once

#include <functional>
#include <string>

#include "pdf/signatures/signature_list.h"
#include "platform/os/types.h"

// Split flags: the files written and the texts looked for.
inline constexpr DWORD kCqemSplitSignedBytes = 0x1;  // <base>.tmp
inline constexpr DWORD kCqemSplitSignature = 0x2;    // <base>.tmp.p7s
inline constexpr DWORD kCqemSplitRest = 0x4;         // <base>.rest
inline constexpr DWORD kCqemSplitTexts = 0x8;        // <base>.txt
inline constexpr DWORD kCqemSplitFindDate = 0x100;
inline constexpr DWORD kCqemSplitFindName = 0x200;

// Split errors.
inline constexpr int kCqemSplitBadNames = 1;
inline constexpr int kCqemSplitNoByteRange = 3;
inline constexpr int kCqemSplitBadRanges = 4;     // the ranges do not describe the file
inline constexpr int kCqemSplitNotWritten = 5;
inline constexpr int kCqemSplitChangedAfter = 6;  // changed after a signature beyond its permission
inline constexpr int kCqemSplitEarlierNotValid = 7;  // an earlier signature's value does not hold
inline constexpr int kCqemSplitValueBroken = 8;      // a value holds a byte that is no hex digit

// Whether the value of a signature signed before the split one holds (the file's bytes, the
// signature): the caller's verification.
using CqemSplitValueCheck =
    std::function<bool(const std::string& data, const qem::pdf::CPDFSignatureEntry& signature)>;

// Splits the signature number n (1: the last) of the PDF into files named after it in the output
// folder (empty: the PDF's own folder). 0 on success, else one of the errors above. Output files
// left from an earlier split are deleted first. The signature file ends where its BER element
// ends (an indefinite length at its end-of-contents octets), so a value whose last bytes are
// 00 keeps them; the zero padding behind it is cut. Only signatures count: in a readable PDF
// those its form (or a page) holds, a placeholder no value was written into not among them,
// as an empty field is not; in another file every /ByteRange but such a placeholder's. Nothing is
// written when a signature of the form has ranges that do not start the file or do not leave
// out exactly its /Contents string (4), holds a byte that is no hex digit in that string (8)
// or was followed by changes it does not permit (6), when the split one's ranges or value are
// such (4, 8), or when earlierValues is given and refuses a signature signed before the split
// one (7).
int SplitSignedPdf(const std::string& pdf, const std::string& outputFolder, int n, DWORD flags,
                   const CqemSplitValueCheck& earlierValues = {});

