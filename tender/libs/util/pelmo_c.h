/* C records that cross the tendering libraries' boundary; this header compiles as C. */
#ifndef PELMO_C_H
#define PELMO_C_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A byte range owned by the side that returns it; {NULL, 0} is empty. */
typedef struct PelmoBuffer_C {
  const unsigned char* data;
  uint32_t length;
} PelmoBuffer_C;

/* A byte sink: entry 0 write(context, data, length), 1 flush, 2 add-reference, 3 release. */
typedef void (*PelmoWriteFn)(void* context, const char* data, int length);
typedef int (*PelmoFlushFn)(void* context);
typedef void (*PelmoRefFn)(void* context);
typedef struct PelmoOutput_C {
  void* context;
  const void* const* functions;
} PelmoOutput_C;

/* A seekable input: entry 0 size, 1 read(object, offset, buffer, length), 2 add-ref, 3 release. */
typedef unsigned (*PelmoInputSizeFn)(void* object);
typedef unsigned (*PelmoInputReadFn)(void* object, unsigned offset, void* buffer, unsigned length);
typedef void (*PelmoInputRefFn)(void* object);
typedef struct PelmoInput_C {
  void* object;
  const void* const* functions;
} PelmoInput_C;

/* A text as the certificate stores it: bytes (not terminated), length, ASN.1 universal tag. */
typedef struct EncodedString {
  const unsigned char* text;
  int length;
  int asnType;
} EncodedString;

/* Local calendar time; all six fields zero means "no time". */
typedef struct DateTime {
  uint8_t second;
  uint8_t minute;
  uint8_t hour;
  uint8_t day;
  uint16_t month;
  uint16_t year;
} DateTime;

/* An object identifier as plain components. */
typedef struct PelmoOid_C {
  const unsigned* components;
  unsigned count;
} PelmoOid_C;

/* A parsed certificate: the object first, then its table of eleven functions. */
typedef struct CertHandle {
  void* object;
  const struct CertFunctions* functions;
} CertHandle;

typedef void (*PelmoStringFn)(void* context, const unsigned char* text, int length, int asnType);

typedef struct CertFunctions {
  void (*getValidity)(void* cert, DateTime* notBefore, DateTime* notAfter);
  int (*getUsageBits)(void* cert);
  int (*getRetentionPeriod)(void* cert);
  int (*applyPublicKey)(void* cert, PelmoOutput_C out, const unsigned char* data, unsigned length);
  int (*getPublicKey)(void* cert, PelmoOutput_C modulus, PelmoOutput_C exponent);
  void (*fillNameArray)(void* cert, int type, PelmoStringFn valueFn, void* valueContext,
                        PelmoStringFn nameFn, void* nameContext);
  EncodedString (*encodedString)(void* cert, int type);
  int (*verifyData)(void* cert, PelmoOid_C oid, const unsigned char* data, unsigned length,
                    int hashFirst, const unsigned char* signature, unsigned signatureLength);
  PelmoBuffer_C (*getBuffer)(void* cert, int type);
  void* (*addRef)(void* cert);
  void (*release)(void* cert);
} CertFunctions;

/* A digest: the holder first, then its table of eight functions; {NULL, NULL} when unknown. */
typedef struct HashFunctions {
  int (*isStrong)(void* holder);
  unsigned (*digestSize)(void* holder);
  unsigned (*blockSize)(void* holder);
  const char* (*name)(void* holder);
  void (*restart)(void* holder);
  void (*update)(void* holder, const void* data, unsigned length);
  void (*final)(void* holder, void* digest);
  void (*release)(void* holder);
} HashFunctions;

typedef struct HashHandle {
  void* holder;
  const HashFunctions* functions;
} HashHandle;

/* What a store search matches: subject text (certificate text type 2) and serial, each
 * optional; bySerial makes the serial the key; categoryMask: 1 attribute, 2 user, 4 intermediate,
 * 8 root certificates (15 all). */
typedef struct CertSearchCriteria {
  const unsigned char* subject;
  unsigned subjectLength;
  const unsigned char* serial;
  unsigned serialLength;
  int bySerial;
  unsigned categoryMask;
} CertSearchCriteria;

/* What a search hands its callback; valid only during the call (add a reference to keep cert). */
typedef struct FoundCertInfo {
  CertHandle cert;
  int recoveryState;
  int trust;
  unsigned category;
  int storeFlags;
} FoundCertInfo;

typedef void (*FoundCertFn)(void* context, const FoundCertInfo* found);

/* A certificate store: the table of thirteen functions first, then the store object. Every
 * entry answers its default for a null store. */
typedef struct CertStoreFunctions {
  void (*findCertificates)(void* store, void* context, FoundCertFn callback, CertSearchCriteria criteria);
  void (*findAttributeCertificates)(void* store, void* context, const void* const* output,
                                    const unsigned char* key, unsigned keyLength);
  int (*removeCertificate)(void* store, void* certObject, const CertFunctions* certTable, unsigned categoryMask);
  int (*addCertificate)(void* store, const unsigned char* data, unsigned length, unsigned category);
  const char* (*location)(void* store);
  const char* (*name)(void* store);
  int (*isWritable)(void* store);
  int (*flags)(void* store);
  int (*setRecoveryFlag)(void* store, void* certObject, const CertFunctions* certTable, int flag);
  int (*refresh)(void* store);
  void (*close)(void* store);
  void* (*addRef)(void* store);
  void (*release)(void* store);
} CertStoreFunctions;

typedef struct CertStoreHandle {
  const CertStoreFunctions* functions;
  void* store;
} CertStoreHandle;

/* An OCSP answer as the checks keep it: statuses, times, then whether it was decoded and
 * whether its signer was not accepted. 28 bytes. */
typedef struct OcspResult {
  int32_t responseStatus;
  int32_t certStatus;
  DateTime revocationTime;
  DateTime checkTime;
  uint8_t decoded;
  uint8_t untrusted;
  uint8_t reserved[2];
} OcspResult;

/* The result block of one chain element, 60 bytes. */
typedef struct CertCheckResult {
  OcspResult ocsp;
  uint8_t crlOutdated;
  uint8_t noUsableCrl;
  DateTime thisUpdate;
  DateTime nextUpdate;
  DateTime revocationDate;
  uint8_t notValidAtTime;
  uint8_t reserved55;
  uint8_t rootNotTrusted;
  uint8_t weakHash;
  uint8_t reserved58;
  uint8_t reserved59;
} CertCheckResult;

typedef void (*ChainElementFn)(void* context, void* certObject, const CertFunctions* certTable,
                               const CertCheckResult* result, void* crlSignerObject, const CertFunctions* crlSignerTable,
                               void* ocspResponderObject, const CertFunctions* ocspResponderTable);

/* The certificate manager: the object first, then its table of ten functions. */
typedef struct CertManagerFunctions {
  CertHandle (*findByIssuerSerial)(void* manager, const unsigned char* issuer, unsigned issuerLength,
                                   const unsigned char* serial, unsigned serialLength);
  void (*search)(void* manager, void* context, FoundCertFn callback, CertSearchCriteria criteria);
  int (*checkOcsp)(void* manager, void* certObject, const CertFunctions* certTable, OcspResult* result,
                   CertHandle* responder);
  int (*findAttributeCert)(void* manager, void* certObject, const CertFunctions* certTable, void* valueContext,
                           const void* const* valueOutput, void* certContext, const void* const* certOutput);
  int (*storeIsWritable)(void* manager, unsigned index);
  unsigned (*storeCount)(void* manager);
  CertStoreHandle (*getStore)(void* manager, unsigned index);
  int (*checkChain)(void* manager, void* context, ChainElementFn element, void* certObject,
                    const CertFunctions* certTable, DateTime checkTime);
  int (*trustOf)(void* manager, void* certObject, const CertFunctions* certTable);
  void (*changeRef)(void* manager, int delta);
} CertManagerFunctions;

typedef struct CertManagerHandle {
  void* object;
  const CertManagerFunctions* functions;
} CertManagerHandle;

/* A random-access file: the context first, then thirteen functions (open 0 on success, seek 1
   on success). */
typedef struct PelmoFileFunctions {
  int (*open)(void* context, const char* path, int mode);
  void (*close)(void* context);
  void (*flush)(void* context);
  int (*mode)(void* context);
  long (*tell)(void* context);
  int (*seek)(void* context, long offset, int origin);
  long (*size)(void* context);
  int (*truncate)(void* context, long length);
  const char* (*name)(void* context);
  unsigned (*read)(void* context, void* buffer, unsigned length);
  void (*write)(void* context, const void* data, unsigned length);
  void (*addRef)(void* context);
  void (*release)(void* context);
} PelmoFileFunctions;

/* A progress observer: isCancelled, begin(total), step(done), end. */
typedef struct PelmoProgressFunctions {
  int (*isCancelled)(void* context);
  void (*begin)(void* context, unsigned total);
  void (*step)(void* context, unsigned done);
  void (*end)(void* context);
} PelmoProgressFunctions;

/* A progress observer handed across a boundary: the four entries above, then a fifth that does
 * nothing in the tables this layer makes. The handle never owns its context. */
typedef struct ProgressHandle {
  void* context;
  const PelmoProgressFunctions* functions;
} ProgressHandle;

/* What getEntryInfo fills. */
typedef struct ZipEntryInfo {
  DateTime time;
  uint32_t uncompressedSize;
  uint32_t compressedSize;
  uint32_t crc32;
  uint32_t localHeaderOffset;
  uint32_t index;
  uint32_t externalAttributes;
} ZipEntryInfo;

/* An archive: the object first, then its table of 21 functions (see zip/zip_exports.cpp). */
typedef struct ZipFunctions {
  void (*dump)(void* zip, const char* path, int unused);
  int (*open)(void* zip, const char* path, int mode);
  int (*openStream)(void* zip, void* file, const PelmoFileFunctions* fileFns, int mode);
  int (*addFile)(void* zip, const char* path, const char* name, void* progress,
                 const PelmoProgressFunctions* progressFns, int level, const char* password);
  int (*addNewFile)(void* zip, void* input, const void* const* inputFns, const char* name,
                    DateTime time, int level, const char* password);
  int (*copyEntry)(void* zip, void* source, int index, const char* newName, void* progress,
                   const PelmoProgressFunctions* progressFns);
  int (*extract)(void* zip, void* output, const void* const* outputFns, int index, void* progress,
                 const PelmoProgressFunctions* progressFns, const char* password);
  void (*removeEntries)(void* zip, const int* indexes, int count, void* progress,
                        const PelmoProgressFunctions* progressFns);
  int (*setComment)(void* zip, const char* text, int index);
  const char* (*getComment)(void* zip, unsigned index);
  const char* (*getFileName)(void* zip);
  int (*findEntry)(void* zip, const char* name);
  int (*getEntryCount)(void* zip);
  const char* (*getEntryInfo)(void* zip, int index, ZipEntryInfo* info);
  void (*close)(void* zip);
  int (*getOpenMode)(void* zip);
  void (*flush)(void* zip);
  void (*setIgnoreCrc)(void* zip, int flag);
  int (*renameEntry)(void* zip, int index, const char* newName, void* progress,
                     const PelmoProgressFunctions* progressFns);
  void (*addRef)(void* zip);
  void (*release)(void* zip);
} ZipFunctions;

typedef struct ZipHandle {
  void* object;
  const ZipFunctions* fns;
} ZipHandle;

/* A block cipher in CBC mode: the object first, then its table of five functions; {NULL, NULL}
 * when the algorithm is unknown, {NULL, table} for a direction or algorithm refused. */
typedef struct CipherFunctions {
  const char* (*name)(void* cipher);
  int (*info)(void* cipher, int what);
  unsigned char (*setKeyWithIV)(void* cipher, const unsigned char* key, int keyLength, const unsigned char* iv);
  void (*process)(void* cipher, unsigned char* data, int length);
  void (*destroy)(void* cipher);
} CipherFunctions;

typedef struct CipherHandle {
  void* object;
  const CipherFunctions* functions;
} CipherHandle;

#ifdef __cplusplus
}
#endif

#endif /* PELMO_C_H */
