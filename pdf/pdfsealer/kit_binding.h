// The module's binding of the PDF kit's security library ("PdfSecureAPI.dll" beside the
// module): bound only when the library has every required entry. The signature handler with
// the module's callbacks is registered once per step (GetKit) and released after it
// (ReleaseKit). Without the kit the steps answer -10034 and embedding runs on the batch
// signer's road.
#pragma once

#include <string>

#include "platform/os/types.h"
#include "platform/pdfkit/pdf_secure.h"

// The entries of the security library the module calls.
struct CqemSecureEntries {
  decltype(&PdfRegisterSignatureHandler) registerHandler = nullptr;
  decltype(&PdfSecureInitialize) initialize = nullptr;
  decltype(&PdfSecureUnInitialize) uninitialize = nullptr;
  decltype(&PdfSecureCreateObject) createObject = nullptr;
  decltype(&PdfSecureDestroyObject) destroyObject = nullptr;
  decltype(&PdfSecureGetErrorCode) getErrorCode = nullptr;
  decltype(&PdfSecureOpenA) open = nullptr;
  decltype(&PdfSecureOpenMemA) openMem = nullptr;
  decltype(&PdfSecureClose) close = nullptr;
  decltype(&PdfSecureSaveInMemoryA) saveInMemory = nullptr;
  decltype(&PdfSecureGetPdf) getPdf = nullptr;
  decltype(&PdfSecureAddSignature) addSignature = nullptr;
  decltype(&PdfSecureAddSignatureField) addSignatureField = nullptr;
  decltype(&PdfSecureSignSignatureField) signSignatureField = nullptr;
  decltype(&PdfSecureAddTimeStampSignature) addTimeStampSignature = nullptr;
  decltype(&PdfSecureGetSignatureCount) getSignatureCount = nullptr;  // optional
  decltype(&PdfSecureGetSignature) getSignature = nullptr;            // optional
  decltype(&PdfSignatureCreateObject) signatureCreate = nullptr;
  decltype(&PdfSignatureDestroyObject) signatureDestroy = nullptr;
  decltype(&PdfSignatureSetPageNo) setPageNo = nullptr;
  decltype(&PdfSignatureSetRect) setRect = nullptr;
  decltype(&PdfSignatureSetStrokeColor) setStrokeColor = nullptr;
  decltype(&PdfSignatureSetFillColor) setFillColor = nullptr;
  decltype(&PdfSignatureSetNameA) setName = nullptr;
  decltype(&PdfSignatureSetDateA) setDate = nullptr;
  decltype(&PdfSignatureSetFieldNameA) setFieldName = nullptr;
  decltype(&PdfSignatureSetText1A) setText1 = nullptr;
  decltype(&PdfSignatureSetText2A) setText2 = nullptr;
  decltype(&PdfSignatureSetImageFileNameA) setImageFileName = nullptr;
  decltype(&PdfSignatureSetUserData) setUserData = nullptr;
  decltype(&PdfSignatureGetUserData) getUserData = nullptr;
  decltype(&PdfSignatureGetHasSignature) getHasSignature = nullptr;  // optional
  decltype(&PdfSignatureGetFieldNameA) getFieldName = nullptr;       // optional
};

// The binding for a step (choice 0 "adbe.pkcs7.detached", 1 "ETSI.RFC3161"): 0x21000001 when
// the kit is there and the handler registered, else -10034. An existing binding is returned
// as it is.
DWORD GetKit(int choice);
// Ends the kit session: 0x21000001, or 0 when there was none.
DWORD ReleaseKit();
// The bound entries; null while unbound.
const CqemSecureEntries* Kit();

// The signature fields of a document: all of them, those without a value and the signed ones;
// all 0 without the kit.
struct CqemSignatureFieldCounts {
  int all = 0;
  int empty = 0;
  int signedFields = 0;
};
CqemSignatureFieldCounts CountSignatureFields(const char* fileName);
// The name of the document's first signature field without a value (in the kit's order);
// empty when there is none or without the kit. A binding of its own when none is there.
std::string FirstEmptyFieldName(const char* fileName);
