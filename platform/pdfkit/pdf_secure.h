// The PDF kit's security library PdfSecureAPI (staged as PdfSecureAPI.so): a kit object opens
// a PDF file with its password and keeps it open for the kit's later work. The callers bind it
// by name; its entries are plain C names (GetProcAddress maps the decorated ones to them).
//
// A kit object is a token of the handle table; an unknown token is refused (0, or nothing
// done). Nothing throws out of an entry.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

using PdfSecureCreateObjectFn = DWORD (*)();
using PdfSecureOpenAFn = BOOL (*)(DWORD object, const char* path, const char* password);
using PdfSecureCloseFn = BOOL (*)(DWORD object);
using PdfSecureDestroyObjectFn = void (*)(DWORD object);
using PdfSecureObjectCountFn = DWORD (*)();
using PdfSecureSetObjectFn = BOOL (*)(DWORD object, DWORD objectNumber, DWORD generation);
using PdfSecureEncryptFn = BOOL (*)(DWORD object, void* buffer, DWORD length);
using PdfSecureDecryptFn = BOOL (*)(DWORD object, DWORD objectNumber, DWORD generation, DWORD kind, void* buffer,
                                    DWORD* length);

// What PdfSecureDecrypt is handed: a string or a stream's data (a crypt filter names a method
// for each).
inline constexpr DWORD kPdfKitString = 0;
inline constexpr DWORD kPdfKitStream = 1;

// The signature handler the signing module registers: eight callback slots. Slot 3 names the
// filter and sub-filter of a new signature (PdfKitNames, answers 0x4000); slot 4 is handed the
// signed bytes through a reader while a save signs (answers 0 when it took them).
struct PdfKitNames {
  const char* filter;
  const char* subFilter;
};
struct PdfKitReader {
  // Up to size bytes of the signed ranges into buffer; 0 after the last.
  DWORD (*read)(PdfKitReader* self, void* buffer, DWORD size);
  void* context;
};
using PdfKitNamesCallback = int (*)(PdfKitNames* names);
using PdfKitSignCallback = int (*)(DWORD signature, PdfKitReader* reader);
struct PdfSignatureHandlerRecord {
  void* callbacks[8];
};
// A saved document (PdfSecureGetPdf): its bytes and their length.
struct PdfKitBytes {
  const void* data;
  DWORD length;
};

// PdfSecureGetErrorCode of an object whose last open was refused: the file needs a password
// other than the one given, or it could not be read as a PDF. 0 after an open that succeeded.
inline constexpr LONG kPdfKitPasswordNeeded = -10005;
inline constexpr LONG kPdfKitNotReadable = -10006;
// The code of a signing entry (a field, a signature, a time stamp) refused because the
// document's cross-reference offsets do not describe its file; the document opens and reads
// (through qpdf's repair) but gets no update. The text tells it wherever a signing road shows
// the refusal.
inline constexpr LONG kPdfKitDamaged = -10007;
inline constexpr const char* kPdfKitDamagedText =
    "Die Querverweistabelle des Dokuments ist fehlerhaft; das Dokument wird nicht signiert.";
// The code of a signing entry refused because the document is encrypted with a method the kit
// reads but cannot write (AES): its update would stand in plain text.
inline constexpr LONG kPdfKitCannotEncrypt = -10008;
inline constexpr const char* kPdfKitCannotEncryptText =
    "Das Dokument ist mit AES verschl\xC3\xBCsselt; eine Signatur kann nur in ein unverschl\xC3\xBCsseltes oder "
    "RC4-verschl\xC3\xBCsseltes Dokument geschrieben werden.";
// The code of a signing entry refused because the document's page tree contains itself (a kid
// naming its own node or one above it, a /Parent chain coming back): readers show it as a page
// count it does not have.
inline constexpr LONG kPdfKitPageTreeLoop = -10009;
inline constexpr const char* kPdfKitPageTreeLoopText =
    "Der Seitenbaum des Dokuments enth\xC3\xA4lt sich selbst; das Dokument wird nicht signiert.";
// The text of a signing entry's refusal code; null for the other codes.
inline const char* PdfKitErrorText(LONG code) {
  return code == kPdfKitDamaged         ? kPdfKitDamagedText
         : code == kPdfKitCannotEncrypt ? kPdfKitCannotEncryptText
         : code == kPdfKitPageTreeLoop  ? kPdfKitPageTreeLoopText
                                        : nullptr;
}

extern "C" {

// A new kit object without a document; 0 when none can be made.
QEM_PLATFORM_API DWORD PdfSecureCreateObject();

// Opens the file with the password (user or owner password; "" or null for none) into the
// object, closing what it held. TRUE when the file was opened and the password fits; FALSE for
// an unknown object, a null path, a file that cannot be read or is no PDF, or a wrong password.
QEM_PLATFORM_API BOOL PdfSecureOpenA(DWORD object, const char* path, const char* password);

// Closes the object's document; the object stays. FALSE for an unknown object.
QEM_PLATFORM_API BOOL PdfSecureClose(DWORD object);

// Closes and releases the object; its token is unknown afterwards.
QEM_PLATFORM_API void PdfSecureDestroyObject(DWORD object);

// The number of live kit objects (for tests that check none is left behind).
QEM_PLATFORM_API DWORD PdfSecureObjectCount();

// Cipher steps of the standard security handler with RC4 (pdf_cipher.cpp). PdfSecureSetObject
// makes the key of one object of the open document current: FALSE for an unknown object, no
// document, object number 0, or a document that is not encrypted with RC4 (AES is refused).
// PdfSecureEncrypt turns the bytes in place with that key, cipher text into plain text and
// back: FALSE for an unknown object or without a current key.
QEM_PLATFORM_API BOOL PdfSecureSetObject(DWORD object, DWORD objectNumber, DWORD generation);
QEM_PLATFORM_API BOOL PdfSecureEncrypt(DWORD object, void* buffer, DWORD length);

// Decrypts one string or stream (kind) of the open document in place with the key of its
// object, for every method of the standard security handler: RC4, AES-128 (AESV2) and AES-256
// (AESV3; the initialisation vector leads the data, the padding is taken off, so *length
// shrinks). An identity crypt filter leaves the bytes. FALSE, bytes unchanged, for an unknown
// object, no document, a document that is not encrypted, or data that do not decrypt (a length
// that is no whole number of blocks, wrong padding).
QEM_PLATFORM_API BOOL PdfSecureDecrypt(DWORD object, DWORD objectNumber, DWORD generation, DWORD kind, void* buffer,
                                       DWORD* length);

// Signing (pdf_sign.cpp). A document object keeps one pending signature for its next save:
// PdfSecureAddSignatureField adds an empty field, PdfSecureAddSignature a new signed field,
// PdfSecureSignSignatureField signs the empty field the signature object names, and
// PdfSecureAddTimeStampSignature a document time stamp. PdfSecureSaveInMemoryA writes the
// document with that update appended (its /Contents zero-filled, the signed bytes handed to the
// registered handler); PdfSecureGetPdf gives the result. Failures set the document's error code.
QEM_PLATFORM_API BOOL PdfRegisterSignatureHandler(const PdfSignatureHandlerRecord* record);
QEM_PLATFORM_API BOOL PdfSecureInitialize();
QEM_PLATFORM_API BOOL PdfSecureUnInitialize();
QEM_PLATFORM_API LONG PdfSecureGetErrorCode(DWORD object);
QEM_PLATFORM_API BOOL PdfSecureOpenMemA(DWORD object, const void* data, DWORD length, const char* password);
QEM_PLATFORM_API BOOL PdfSecureSaveInMemoryA(DWORD object, const char* user, const char* owner, LONG permissions,
                                             LONG keyLength, const char* streamFilter, const char* stringFilter);
QEM_PLATFORM_API BOOL PdfSecureSaveAsA(DWORD object, const char* path, const char* user, const char* owner,
                                       LONG permissions, LONG keyLength, const char* streamFilter,
                                       const char* stringFilter);
QEM_PLATFORM_API const PdfKitBytes* PdfSecureGetPdf(DWORD object);
QEM_PLATFORM_API BOOL PdfSecureAddSignature(DWORD object, DWORD signature);
QEM_PLATFORM_API BOOL PdfSecureAddSignatureField(DWORD object, DWORD signature);
QEM_PLATFORM_API BOOL PdfSecureSignSignatureField(DWORD object, DWORD signature);
QEM_PLATFORM_API BOOL PdfSecureAddTimeStampSignature(DWORD object, DWORD signature);
// The signature fields of the open document, in the order of the form; a signature object
// each (its field name and whether it holds a value), the caller destroys it.
QEM_PLATFORM_API int PdfSecureGetSignatureCount(DWORD object);
QEM_PLATFORM_API DWORD PdfSecureGetSignature(DWORD object, int index);

// Signature objects: the settings of a signature or field.
QEM_PLATFORM_API DWORD PdfSignatureCreateObject();
QEM_PLATFORM_API void PdfSignatureDestroyObject(DWORD signature);
QEM_PLATFORM_API BOOL PdfSignatureSetPageNo(DWORD signature, int page);
QEM_PLATFORM_API BOOL PdfSignatureSetRect(DWORD signature, const float* rect);  // left, bottom, right, top
QEM_PLATFORM_API BOOL PdfSignatureSetStrokeColor(DWORD signature, LONG color);
QEM_PLATFORM_API BOOL PdfSignatureSetFillColor(DWORD signature, LONG color);
QEM_PLATFORM_API BOOL PdfSignatureSetNameA(DWORD signature, const char* text);
QEM_PLATFORM_API BOOL PdfSignatureSetNameW(DWORD signature, const char16_t* text);
QEM_PLATFORM_API BOOL PdfSignatureSetReasonA(DWORD signature, const char* text);
QEM_PLATFORM_API BOOL PdfSignatureSetDateA(DWORD signature, const char* text);
QEM_PLATFORM_API BOOL PdfSignatureSetLocationA(DWORD signature, const char* text);
QEM_PLATFORM_API BOOL PdfSignatureSetFieldNameA(DWORD signature, const char* text);
QEM_PLATFORM_API BOOL PdfSignatureSetFontName1A(DWORD signature, const char* text);
QEM_PLATFORM_API BOOL PdfSignatureSetFontSize1(DWORD signature, float size);
QEM_PLATFORM_API BOOL PdfSignatureSetText1A(DWORD signature, const char* text);
QEM_PLATFORM_API BOOL PdfSignatureSetText2A(DWORD signature, const char* text);
QEM_PLATFORM_API BOOL PdfSignatureSetImageFileNameA(DWORD signature, const char* text);
QEM_PLATFORM_API BOOL PdfSignatureSetTimeStampURLA(DWORD signature, const char* text);
QEM_PLATFORM_API const char* PdfSignatureGetTimeStampURLA(DWORD signature);
QEM_PLATFORM_API BOOL PdfSignatureSetUserData(DWORD signature, void* data);
QEM_PLATFORM_API void* PdfSignatureGetUserData(DWORD signature);
QEM_PLATFORM_API const char* PdfSignatureGetFieldNameA(DWORD signature);
QEM_PLATFORM_API BOOL PdfSignatureGetHasSignature(DWORD signature);

}  // extern "C"
