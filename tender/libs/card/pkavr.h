// The card library's PKAVR_ functions: signing, digests, verification and envelopes through the
// SDK connector. Each call loads the installation's connector, runs its jobs and releases it.
// A C++ interface (string objects cross it), for the tendering programs of this build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tender/libs/util/pelmo_c.h"

extern "C" {

// The signature (base64 text of QEMJOB_NP_OUTPUTDATA) goes to *signature when it is not null.
int32_t PKAVR_signData(int32_t window, PelmoOutput_C* signature, const char* text);
int32_t PKAVR_signFile(int32_t window, const char* input, std::string* certificate,
                       const char* output);
// On success *digest receives a new text (new[]), which the caller deletes with delete[].
int32_t PKAVR_digestData(char** digest, const char* text, const char* algorithm);
int32_t PKAVR_digestFile(char** digest, const std::string* path, const char* algorithm);
int32_t PKAVR_verifySignature(int32_t window, const char* digest, const char* signature,
                              int32_t unused, int32_t silent, const char* text1,
                              const char* text2, const char* text3);
int32_t PKAVR_encryptFile(int32_t window, const char* input, const char* output,
                          std::vector<std::string>* certificates, int32_t* count);
int32_t PKAVR_decryptFile(int32_t window, const char* input);

}  // extern "C"
