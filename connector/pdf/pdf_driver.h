// The connector's own PDF signing driver: one current document per process on the connector's
// build of the PDF library. A signature goes into the document in place: prepared in a work
// folder of its own, its bytes signed by the data signer, embedded, and the source replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Signs the file of bytes to be signed into a detached PKCS#7 (DER) file with the token's
// container given to PdfDriverSetSigner (empty: the signer's own choice): true when written.
using CqemPdfDataSigner =
    std::function<bool(const std::string& dataFile, const std::string& signatureFile, const std::string& container)>;

// The signer PdfDriverSign uses (the connector sets the kernel's SignFile); none: signing fails.
void PdfDriverSetDataSigner(CqemPdfDataSigner signer);

// Closes a current document; true when the file exists and passed the quick check.
bool PdfDriverOpen(const char* fileName);
// True when the current document loaded with last-error 0.
bool PdfDriverLoad();
// Places a signature (a prepared field or a new one), has its bytes signed and writes the
// signed document over its source: true with last-error 0. The flags are not read.
bool PdfDriverSign(std::uint32_t flags);
// The prepare half: the name of the file of bytes to be signed, kept until the embed or close.
bool PdfDriverPrepareExternal(std::string& dataFile);
// The embed half: the detached PKCS#7 (DER bytes) joined in and the source replaced.
bool PdfDriverEmbedExternal(const std::string& signature);
// The signer's name for the appearance and signature texts, and its token's container for the
// data signer. Nothing without a current document.
void PdfDriverSetSigner(const char* container, const char* signerName);
// The current document's last-error code (pdf/pdf_errors.h), -1 without one.
std::uint32_t PdfDriverGetLastError();
// The current document's status word: -1 until parsed (and without one), then 0.
int PdfDriverGetStatus();
// Forgets the file name, removes the work folder and deletes the current document.
void PdfDriverClose();
