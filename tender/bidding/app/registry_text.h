// The two registry functions of the bidding application: a plain string value under
// HKEY_LOCAL_MACHINE\Software\<key>\<sub-key>, read with a default and written without
// creating keys.
#pragma once

#include <QString>

namespace tendrix {

// The default when a key cannot be opened, the value is missing, longer than 2047 bytes or not
// a plain string.
QString readRegistryString(const QString& key, const QString& subKey, const QString& valueName,
                           const QString& defaultText);
// True when the sub-key could be opened (also when nothing was written for an empty text).
bool writeRegistryString(const QString& key, const QString& subKey, const QString& valueName, const QString& text);

}  // namespace tendrix
