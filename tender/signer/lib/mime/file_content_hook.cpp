#include "tender/signer/lib/mime/file_content_hook.h"

#include <cstdio>
#include <memory>

#include "tender/libs/util/pelmo_c.h"

namespace tenmark {

void readFileContent(void*, const char* path, void* sinkObject, const void* const* sinkTable) {
  if (!path || !sinkTable || !sinkTable[0]) return;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return;
  const auto write = reinterpret_cast<PelmoWriteFn>(const_cast<void*>(sinkTable[0]));
  const auto buffer = std::make_unique<char[]>(65536);
  for (std::size_t n; (n = std::fread(buffer.get(), 1, 65536, file.get())) > 0;) write(sinkObject, buffer.get(), static_cast<int>(n));
}

}  // namespace tenmark
