// The cover-sheet key from the installation's settings: the PKCS#12 image as hexadecimal text
// and its password. Neither has a built-in value.
#pragma once

#include "tender/signer/crypto/soft_key.h"
#include "tender/signer/lib/util/vsettings.h"

namespace tenmark {

inline constexpr const char* kSoftKeySetting = "soft_key/image";
inline constexpr const char* kSoftKeyPasswordSetting = "soft_key/password";

// Reads both settings and the key from them; false (key left empty, error 2) when a setting is
// missing or the text is not hexadecimal, else SoftKey::read's result and error.
bool readSoftKeyFromSettings(SoftKey& key, const VSettings& settings, int* error = nullptr);

}  // namespace tenmark
