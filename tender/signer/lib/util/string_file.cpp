// writeStringToFile on the base layer's whole-file write.
#include "tender/signer/lib/util/string_file.h"

#include "tender/libs/util/file_util.h"

namespace tenmark {

std::size_t writeStringToFile(const std::string& content, const char* path) {
  return pelmo::FileUtil::replaceFile(pelmo::ByteString(content), path) ? content.size() : 0;
}

}  // namespace tenmark
