// Test viewer qemView: records how it was started and ends with the code the test sets.
//
// QEM_TEST_VIEWER_LOG names the file it appends to: one "run" line, each argument as
// "arg: <text>", the inherited handles the parent listed ("inherited: <list>", empty for
// none), and for -SMN=/-SMX= the mapping's size ("mapping: <bytes>"), whether the data ends in a
// zero byte ("terminated: 1") and the data itself in <log>.data. QEM_TEST_VIEWER_EXIT gives the
// exit code (C syntax, 0x21000001 unless set); QEM_TEST_VIEWER_SLEEP_MS a pause before it ends.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/os/file_mapping.h"
#include "platform/os/process.h"

namespace {

// The mapping's size: the largest view that can be made, found from the length given.
std::uint64_t MappingSize(HANDLE mapping, std::uint64_t length) {
  std::uint64_t size = 0;
  for (std::uint64_t probe = length; probe <= length + 2; ++probe) {
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(probe));
    if (!view) break;
    size = probe;
    UnmapViewOfFile(view);
  }
  return size;
}

void RecordMapping(std::ofstream& log, const std::string& logPath, std::uint64_t length,
                   std::uint64_t handleValue) {
  HANDLE mapping = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handleValue));
  const std::uint64_t size = MappingSize(mapping, length);
  log << "mapping: " << size << "\n";
  if (size < length) return;
  const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  if (!view) return;
  log << "terminated: " << (size > length && view[length] == 0 ? 1 : 0) << "\n";
  std::ofstream(logPath + ".data", std::ios::binary).write(view, static_cast<std::streamsize>(length));
  UnmapViewOfFile(view);
}

}  // namespace

int main(int argc, char** argv) {
  const char* logPath = std::getenv("QEM_TEST_VIEWER_LOG");
  if (logPath && *logPath) {
    std::ofstream log(logPath, std::ios::app);
    log << "run\n";
    std::uint64_t length = 0, handle = 0;
    bool haveLength = false, haveHandle = false;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      log << "arg: " << arg << "\n";
      if (arg.rfind("-SMN=", 0) == 0) length = std::strtoull(arg.c_str() + 5, nullptr, 10), haveLength = true;
      if (arg.rfind("-SMX=", 0) == 0) handle = std::strtoull(arg.c_str() + 5, nullptr, 10), haveHandle = true;
    }
    const char* inherited = std::getenv("QEM_INHERITED_HANDLES");
    log << "inherited: " << (inherited ? inherited : "") << "\n";
    if (haveLength && haveHandle) RecordMapping(log, logPath, length, handle);
  }
  if (const char* pause = std::getenv("QEM_TEST_VIEWER_SLEEP_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoul(pause, nullptr, 10)));
  const char* exitText = std::getenv("QEM_TEST_VIEWER_EXIT");
  ExitProcess(exitText && *exitText ? static_cast<UINT>(std::strtoul(exitText, nullptr, 0))
                                    : 0x21000001u);
}
