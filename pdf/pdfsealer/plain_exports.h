// The plain exports of pdfsealer (their own names; the plain initialize is exported as
// initializeBatch, since the module export owns the name initialize).
#pragma once

#include "platform/os/types.h"

#define QEM_PLAIN_EXPORT __attribute__((visibility("default")))

extern "C" {
QEM_PLAIN_EXPORT void initializeBatch(DWORD ignored);
QEM_PLAIN_EXPORT DWORD getInstallDir(char* buffer, DWORD size);
QEM_PLAIN_EXPORT BYTE setSignatureVariable(const char* name, const char* value);
QEM_PLAIN_EXPORT DWORD startSignature(DWORD first, DWORD second);
QEM_PLAIN_EXPORT BYTE setInputFileDir(const char* folder);
QEM_PLAIN_EXPORT BYTE setOutputFileDir(const char* folder);
QEM_PLAIN_EXPORT BYTE setTempFileDir(const char* folder);
QEM_PLAIN_EXPORT BYTE verifyBaseComponents();
QEM_PLAIN_EXPORT void reset();
QEM_PLAIN_EXPORT DWORD selectToken(char* buffer, DWORD size);
QEM_PLAIN_EXPORT BYTE prepareDocuments(const char* fileName, const char* second);
QEM_PLAIN_EXPORT BYTE encodeDocuments(const char* fileName);
}
