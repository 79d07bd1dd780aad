// The file-content hook through which the S/MIME writer and reader get an attachment's bytes:
// function(context, path, sink object, sink table) writes the file at the path to the sink.
#pragma once

namespace tenmark {

using FileContentFunction = void (*)(void* context, const char* path, void* sinkObject, const void* const* sinkTable);

struct FileContentHook {
  FileContentFunction function = nullptr;
  void* context = nullptr;
  explicit operator bool() const { return function != nullptr; }
};

// A hook that reads the file from the disk in 64 KiB pieces (context unused).
void readFileContent(void* context, const char* path, void* sinkObject, const void* const* sinkTable);

}  // namespace tenmark
