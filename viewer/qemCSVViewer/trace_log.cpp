// The table viewer's trace log on the core's debug line format and log writer.
#include "viewer/qemCSVViewer/trace_log.h"

#include <cstdio>
#include <mutex>

#include "core/base/byte_string.h"
#include "core/base/debug_log.h"
#include "core/base/log.h"
#include "platform/os/time.h"

namespace qem::viewer {

namespace {

// Writes trace lines to a log writer and, if asked, to a file, under one process-wide state. The
// public calls that use this state take its lock first, and Output relies on them for that.
// SetLogFile has to come before Start: with an empty path Start still marks the trace as started,
// its opening line is lost, and a later Start does not repeat it.
struct TraceState {
  std::mutex lock;
  bool started = false;
  bool toFile = false;
  std::string path;
};

TraceState& State() {
  static TraceState state;
  return state;
}

// Must not take the lock itself, as the caller holds it and std::mutex is not recursive. An empty
// path silences the writer too, not just the file.
void Output(TraceState& state, const std::string& line) {
  if (!state.started || state.path.empty()) return;
  static_cast<void>(TableTrace::Writer().Write(line.c_str()));
  if (!state.toFile) return;
  // Opened and closed for each line, so no handle stays open between calls; if opening fails, the
  // line is left out of the file. Binary mode keeps \r\n unchanged.
  if (std::FILE* file = std::fopen(state.path.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

}  // namespace

CqemLog& TableTrace::Writer() {
  static CqemLog log;
  return log;
}

void TableTrace::SetLogFile(const std::string& path) {
  TraceState& state = State();
  std::lock_guard lock(state.lock);
  state.path = path;
}

void TableTrace::Start(bool toFile) {
  TraceState& state = State();
  std::lock_guard lock(state.lock);
  // After Start(false), a Start(true) does not turn the file on.
  if (state.started) return;
  state.started = true;
  state.toFile = toFile;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char line[64];
  std::snprintf(line, sizeof line, "Start:  (%.4i-%.2i-%.2i,%.2i:%.2i:%.2i)\r\n", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  Output(state, line);
}

std::string TableTrace::Write(const char* kind, const char* source, int line, const char* message) {
  // The core's debug line; the core's own log stays off, so only this writer outputs it.
  CqemString formatted;
  // When formatting fails, the result is empty and nothing is output.
  if (!CqemSucceeded(CqemDebugLog(formatted, source, line, message))) return {};
  std::string text = std::string(kind ? kind : "") + formatted.GetText();
  TraceState& state = State();
  std::lock_guard lock(state.lock);
  Output(state, text);
  return text;
}

void TableTrace::ResetForTests() {
  TraceState& state = State();
  std::lock_guard lock(state.lock);
  state.started = false;
  state.toFile = false;
  state.path.clear();
}

}  // namespace qem::viewer
