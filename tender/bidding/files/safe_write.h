// The temporary-file write of a bid, an export or the settings file: the content goes to
// "<target>.<pid>.temp" beside the target, is flushed and renamed over the target, so the old
// file is replaced only by a complete new one. A failure removes the temporary file and leaves
// the target as it was.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace platform::gaeb {
class GAEB_GAEB;
class GXML_GAEB;
}  // namespace platform::gaeb

namespace tendrix {

// "<target>.<pid>.temp".
QString temporaryNameOf(const QString& target);
// 0 when written, else the errno of the step that failed.
int writeBytesSafely(std::string_view bytes, const QString& target);
// The document (or model) serialised by the library, then written as above. False on failure;
// a serialisation failure leaves its reason in the document's message list.
bool writeXmlSafely(platform::gaeb::GXML_GAEB& document, const QString& target, int* osError = nullptr);
bool writeGaebSafely(platform::gaeb::GAEB_GAEB& model, const QString& target, int* osError = nullptr);

}  // namespace tendrix
