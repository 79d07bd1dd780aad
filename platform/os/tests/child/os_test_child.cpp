// Helper program for the process and named-object tests: one small job per mode, chosen by argv[1].
//
// Exit codes carry the answers (ExitProcess sends all 32 bits back); 0x100 + a last error marks a
// call that failed. Started as "xdg-open" (a link in a test folder) it records its arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/os/file.h"
#include "platform/os/file_mapping.h"
#include "platform/os/folders.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"

namespace {

[[noreturn]] void FailedCall() { ExitProcess(0x100u + GetLastError()); }

HANDLE HandleArgument(const char* text) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoul(text, nullptr, 0)));
}

void SignalDone() {
  if (const char* name = std::getenv("QEM_TEST_DONE_EVENT")) {
    HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (!done || !SetEvent(done)) FailedCall();
  }
}

// Each argument followed by a NUL, then the folder and the test variable as "cwd=..." and "env=...".
void RecordArguments(const std::string& path, int first, int argc, char** argv) {
  std::string record;
  for (int i = first; i < argc; ++i) record.append(argv[i]).push_back('\0');
  char cwd[4096] = {};
  if (getcwd(cwd, sizeof cwd)) record.append("cwd=").append(cwd).push_back('\0');
  const char* value = std::getenv("QEM_TEST_VALUE");
  record.append("env=").append(value ? value : "(unset)").push_back('\0');
  std::ofstream(path, std::ios::binary | std::ios::trunc) << record;
}

}  // namespace

int main(int argc, char** argv) {
  // The child stands for a program of the suite, which a refusal ends, unless it is told to
  // stand for another vendor's program that loads the suite's libraries (the choice left open).
  if (!std::getenv("QEM_TEST_CHILD_OF_ANOTHER_VENDOR")) platform::SetRuntimeRefusalEndsProcess(true);
  const std::string_view self = argc > 0 ? std::string_view(argv[0]) : std::string_view();
  if (self == "xdg-open" || self.ends_with("/xdg-open")) {
    const char* record = std::getenv("QEM_TEST_XDG_RECORD");
    if (!record) return 2;
    RecordArguments(record, 1, argc, argv);
    SignalDone();
    return 0;
  }
  if (argc < 2) return 2;
  const std::string_view mode = argv[1];
  const char* arg = argc > 2 ? argv[2] : "";

  if (mode == "exit") ExitProcess(static_cast<UINT>(std::strtoul(arg, nullptr, 16)));
  if (mode == "return") return std::atoi(arg);
  if (mode == "sleep") Sleep(INFINITE);
  if (mode == "sleep-ignoring-term") {  // only SIGKILL ends it
    signal(SIGTERM, SIG_IGN);
    Sleep(INFINITE);
  }

  if (mode == "create-mutex") {  // answers the last error of the create
    HANDLE mutex = CreateMutexA(nullptr, FALSE, arg);
    if (!mutex) FailedCall();
    ExitProcess(GetLastError());
  }
  if (mode == "hold-mutex") {  // takes the mutex, sets "<name>.ready", and waits to be killed
    HANDLE mutex = CreateMutexA(nullptr, TRUE, arg);
    if (!mutex) FailedCall();
    if (GetLastError() == ERROR_ALREADY_EXISTS &&
        WaitForSingleObject(mutex, INFINITE) == WAIT_FAILED)
      FailedCall();
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (std::string(arg) + ".ready").c_str());
    if (!ready || !SetEvent(ready)) FailedCall();
    Sleep(INFINITE);
  }
  if (mode == "wait-event") {  // answers the wait's result
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, arg);
    if (!event) FailedCall();
    ExitProcess(WaitForSingleObject(event, INFINITE));
  }
  if (mode == "set-event" || mode == "hold-event") {  // hold-event keeps its handle until killed
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, arg);
    if (!event || !SetEvent(event)) FailedCall();
    if (mode == "hold-event") Sleep(INFINITE);
    return 0;
  }
  if (mode == "read-mapping" && argc > 3) {  // the inherited mapping's first bytes equal argv[3]
    const void* view = MapViewOfFile(HandleArgument(arg), FILE_MAP_READ, 0, 0, 0);
    if (!view) FailedCall();
    return std::memcmp(view, argv[3], std::strlen(argv[3])) == 0 ? 0 : 1;
  }
  if (mode == "read-file" && argc > 3) {  // the inherited file's content equals argv[3]
    char buffer[256] = {};
    DWORD got = 0;
    if (!ReadFile(HandleArgument(arg), buffer, sizeof buffer - 1, &got, nullptr)) FailedCall();
    return std::string_view(buffer, got) == argv[3] ? 0 : 1;
  }
  if (mode == "write-mapping" && argc > 3) {  // writes argv[3] into the named mapping
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, arg);
    if (!mapping) FailedCall();
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    if (!view) FailedCall();
    std::memcpy(view, argv[3], std::strlen(argv[3]) + 1);
    return 0;
  }
  if (mode == "write-args") {  // records argv[3...], the folder and QEM_TEST_VALUE in argv[2]
    RecordArguments(arg, 3, argc, argv);
    SignalDone();
    return 0;
  }
  return 2;
}
