// CqemLog and CqemLogScope: lines built with the library's number format, appended under a lock.
#include "core/base/log.h"

#include <cstdio>
#include <mutex>

#include "core/base/log_scope.h"

namespace {

// One lock for every log object: lines from several threads never interleave in a file.
std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void CqemLog::SetFileName(const char* fileName) {
  std::lock_guard lock(LogLock());
  m_fileName.SetText(fileName && *fileName ? fileName : nullptr);
}

DWORD CqemLog::Emit(CqemString& line, bool lineEnd) {
  if (lineEnd && line.Append("\r\n").GetLength() < 2) return QEM_E_EXCEPTION;
  std::lock_guard lock(LogLock());
  m_lastLine.MoveFrom(line);
  m_bLineEnd = lineEnd ? 1 : 0;
  if (m_fileName.IsEmpty()) return 0;
  std::FILE* file = std::fopen(m_fileName.GetText(), "ab");
  if (!file) return 0;
  const std::size_t written = std::fwrite(m_lastLine.GetData(), 1, m_lastLine.GetLength(), file);
  const bool closed = std::fclose(file) == 0;
  return written == m_lastLine.GetLength() && closed ? QEM_S_OK : 0;
}

DWORD CqemLog::Write(const char* message) {
  CqemString line(message);
  return Emit(line, false);
}

DWORD CqemLog::WriteLine(const char* message) {
  CqemString line(message);
  return Emit(line, true);
}

DWORD CqemLog::WriteNumber(const char* message, LONG value, int radix, int width) {
  CqemString line(message), number;
  if (!CqemSucceeded(number.SetNumber(value, radix, width))) return QEM_E_EXCEPTION;
  line.AppendString(number);
  return Emit(line, false);
}

DWORD CqemLog::WriteNumberLine(const char* message, LONG value, int radix, int width) {
  CqemString line(message), number;
  if (!CqemSucceeded(number.SetNumber(value, radix, width))) return QEM_E_EXCEPTION;
  line.AppendString(number);
  return Emit(line, true);
}

CqemString CqemLog::GetLastLine() const {
  std::lock_guard lock(LogLock());
  return m_lastLine;
}

bool CqemLog::GetLineEnd() const {
  std::lock_guard lock(LogLock());
  return m_bLineEnd != 0;
}

CqemLogScope::CqemLogScope(CqemLog& log, const char* name, const char* beginLine)
    : m_log(log), m_name(name) {
  if (beginLine) {
    m_log.WriteLine(beginLine);
    return;
  }
  CqemString line("> ");
  line.AppendString(m_name);
  m_log.WriteLine(line.GetText());
}

CqemLogScope::~CqemLogScope() {
  CqemString line("< ");
  line.AppendString(m_name).Append(", rv == 0x");
  m_log.WriteNumberLine(line.GetText(), static_cast<LONG>(m_dwResult), 16, 8);
}
