// The debug log: process-wide switch, file flag and file name; a line is appended and the file
// closed again each time, so nothing stays open between lines.
#include "core/base/debug_log.h"

#include <cstdio>
#include <mutex>

#include "core/base/internal/debug_line.h"
#include "core/base/internal/format.h"
#include "core/base/log.h"
#include "platform/os/time.h"

namespace {

struct DebugLogState {
  std::mutex lock;
  bool on = false;
  bool toFile = false;
  CqemString fileName;
  CqemLog* kernelLog = nullptr;
};

DebugLogState& State() {
  static DebugLogState state;
  return state;
}

void Output(DebugLogState& state, const CqemString& line) {
  if (!state.on || state.fileName.IsEmpty()) return;
  if (state.kernelLog) state.kernelLog->Write(line.GetText());
  if (!state.toFile) return;
  if (std::FILE* file = std::fopen(state.fileName.GetText(), "a+")) {
    std::fwrite(line.GetData(), 1, line.GetLength(), file);
    std::fclose(file);
  }
}

}  // namespace

namespace qem {

DWORD FormatDebugLine(CqemString& out, const SYSTEMTIME& t, const char* source, int line,
                      const char* message) noexcept {
  return Format(out, ": (%04i-%02i-%02i,%02i:%02i:%02i) %s(%d): %s\r\n", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond, source ? source : "", line, message ? message : "");
}

DWORD FormatDebugClose(CqemString& out, const SYSTEMTIME& t) noexcept {
  return Format(out, "Closed: (%.4i-%.2i-%.2i,%.2i:%.2i:%.2i)\r\n\r\n", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
}

}  // namespace qem

DWORD CqemDebugLog(CqemString& out, const char* source, int line, const char* message) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const DWORD rc = qem::FormatDebugLine(out, now, source, line, message);
  if (!CqemSucceeded(rc)) return rc;
  DebugLogState& state = State();
  std::lock_guard lock(state.lock);
  Output(state, out);
  return rc;
}

void CqemDebugLogClose() {
  DebugLogState& state = State();
  std::lock_guard lock(state.lock);
  if (!state.on) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CqemString line;
  if (CqemSucceeded(qem::FormatDebugClose(line, now))) Output(state, line);
  state.on = false;
  state.kernelLog = nullptr;
}

void CqemDebugLogEnable(const char* fileName, bool toFile, CqemLog* kernelLog) {
  DebugLogState& state = State();
  std::lock_guard lock(state.lock);
  state.fileName.SetText(fileName);
  state.toFile = toFile;
  state.kernelLog = kernelLog;
  state.on = !state.fileName.IsEmpty();
}
