/* The C records of pelmodoc2: the PKCS#7 and time-stamp handles, the signer and recipient
 * reports and their visitors. Records holding pointers keep their field order with
 * pointer-sized fields. This header compiles as C. */
#ifndef PELMO_DOC_H
#define PELMO_DOC_H

#include "tender/libs/util/pelmo_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What p7Verify reports per SignerInfo; valid only during the report call. A signature is good
 * only when certificateNotFound, signatureInvalid, digestMismatch, reserved and
 * signingCertificateMismatch are all 0. */
typedef struct P7SignerRecord {
  int version;
  CertHandle certificate;
  PelmoOid_C digestAlgorithm;
  PelmoOid_C digestEncryptionAlgorithm;
  PelmoOid_C contentType;
  DateTime signingTime;
  PelmoBuffer_C messageDigest;
  PelmoBuffer_C encryptedDigest;
  PelmoBuffer_C issuer;
  PelmoBuffer_C serialNumber;
  int certificateNotFound;
  int signatureInvalid;
  int digestMismatch;
  int reserved;
  int noSigningCertificate;
  int signingCertificateMismatch;
} P7SignerRecord;

/* The same layout for a time-stamp token's signer; messageDigest holds the token's imprint. */
typedef struct TSSignerRecord {
  int version;
  CertHandle certificate;
  PelmoOid_C digestAlgorithm;
  PelmoOid_C digestEncryptionAlgorithm;
  PelmoOid_C contentType;
  DateTime signingTime;
  PelmoBuffer_C hashedMessage;
  PelmoBuffer_C encryptedDigest;
  PelmoBuffer_C issuer;
  PelmoBuffer_C serialNumber;
  int certificateNotFound;
  int signatureInvalid;
  int imprintMismatch;
  int tstInfoDigestMismatch;
  int statusNotGranted;    /* PKIStatus other than granted (0) or grantedWithMods (1) */
  int signerNotTimeStamping; /* imprint algorithm unknown, or the signer lacks the critical
                              * timeStamping extended key usage */
} TSSignerRecord;

typedef struct P7SignerVisitorFunctions {
  void (*report)(void* context, const void* record);
  CertHandle (*findCertificate)(void* context, const char* issuer, int issuerLength, const char* serial,
                                int serialLength);
} P7SignerVisitorFunctions;

typedef struct RecipientRecord {
  int version;
  PelmoBuffer_C issuer;
  PelmoBuffer_C serialNumber;
  PelmoOid_C keyEncryptionAlgorithm;
  PelmoBuffer_C encryptedKey;
  PelmoBuffer_C recipientInfo;
} RecipientRecord;

typedef void (*RecipientVisitorFn)(void* context, const RecipientRecord* record);

/* ProgressHandle: util/pelmo_c.h. */

/* The 22 slots of a PKCS#7 document. */
typedef struct P7Functions {
  void (*dump)(void* p7, const char* title);
  PelmoOid_C (*getContentType)(void* p7);
  PelmoOid_C (*getInnerContentType)(void* p7);
  PelmoOid_C (*getDigestAlgorithm)(void* p7);
  int (*getContentLength)(void* p7);
  void (*writeContent)(void* p7, PelmoOutput_C sink, ProgressHandle progress);
  void (*addRecipient)(void* p7, CertHandle cert);
  void* (*setSigningTime)(void* p7, DateTime time);
  /* false when nothing could be decrypted or the padding is not PKCS#7 padding */
  unsigned char (*decrypt)(void* p7, PelmoOutput_C sink, const unsigned char* keyBegin, const unsigned char* keyEnd,
                           ProgressHandle progress);
  unsigned char (*encrypt)(void* p7, PelmoOutput_C sink, PelmoInput_C input, PelmoOid_C innerContentType,
                           ProgressHandle progress);
  unsigned char (*addCertificate)(void* p7, CertHandle cert);
  unsigned char (*prepareSigner)(void* p7, PelmoOutput_C signerInfoSink, PelmoOutput_C toBeSignedSink, CertHandle signer,
                                 const unsigned char* digest, int digestLength, PelmoOid_C digestAlgorithm);
  unsigned char (*addSignerInfo)(void* p7, const unsigned char* signerInfo, int signerInfoLength,
                                 const unsigned char* signature, int signatureLength);
  void (*verify)(void* p7, void* context, const P7SignerVisitorFunctions* visitor, const unsigned char* digest,
                 int digestLength);
  void (*queryRecipients)(void* p7, void* context, RecipientVisitorFn visitor);
  unsigned char (*newSignedData)(void* p7);
  void (*writeDetached)(void* p7, PelmoOutput_C sink, const unsigned char* digest, int digestLength);
  void (*writeWithContent)(void* p7, PelmoOutput_C sink, PelmoInput_C content);
  unsigned char (*load)(void* p7, PelmoInput_C input);
  void (*writeCertificates)(void* p7, PelmoOutput_C sink);
  void* (*addRef)(void* p7);
  void (*release)(void* p7);
} P7Functions;

typedef struct P7Handle {
  const P7Functions* functions;
  void* object;
} P7Handle;

/* The 12 slots of a time-stamp token. */
typedef struct TSFunctions {
  PelmoOid_C (*getDigestAlgorithm)(void* ts);
  DateTime (*getTime)(void* ts);
  PelmoBuffer_C (*getSerialNumber)(void* ts);
  PelmoOid_C (*getPolicy)(void* ts);
  void (*dump)(void* ts, const char* title);
  void (*verify)(void* ts, void* context, const P7SignerVisitorFunctions* visitor, const unsigned char* hash,
                 int hashLength);
  void (*write)(void* ts, PelmoOutput_C sink);
  PelmoBuffer_C (*getMessageImprint)(void* ts);
  unsigned char (*load)(void* ts, PelmoInput_C input);
  void (*writeCertificates)(void* ts, PelmoOutput_C sink);
  void* (*addRef)(void* ts);
  void (*release)(void* ts);
} TSFunctions;

typedef struct TSHandle {
  const TSFunctions* functions;
  void* object;
} TSHandle;

#ifdef __cplusplus
}
#endif

#endif /* PELMO_DOC_H */
