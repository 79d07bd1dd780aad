// In-memory appender and its set-up.
#include "tender/signer/lib/util/internal_log.h"

#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/level.h>

// The class and its registration by name, which log4cxx's macro places at namespace scope.
using tenmark::InternalAppender;
// Keeps formatted log lines in memory for later reading as one text. log4cxx calls append for each
// event that passes the threshold, and InternalLog owns one appender that all the attached loggers
// share.
IMPLEMENT_LOG4CXX_OBJECT(InternalAppender)

namespace tenmark {

void InternalAppender::append(const log4cxx::spi::LoggingEventPtr& event,
                              log4cxx::helpers::Pool& pool) {
  const log4cxx::LayoutPtr layout = getLayout();
  // Without a layout there is no text to keep, so the event is dropped.
  if (!layout) return;
  log4cxx::LogString formatted;
  layout->format(formatted, event, pool);
  // The macro declares line, a std::string converted from log4cxx's own string type.
  LOG4CXX_ENCODE_CHAR(line, formatted);
  // Taken after formatting, so readers wait only while the line is added.
  std::lock_guard lock(m_mutex);
  m_lines.append(QString::fromStdString(line));
}

QStringList InternalAppender::lines() const {
  std::lock_guard lock(m_mutex);
  // The copy is made under the lock, so later appends do not change the caller's list.
  return m_lines;
}

void InternalAppender::clearLines() {
  std::lock_guard lock(m_mutex);
  m_lines.clear();
}

InternalLog::InternalLog()
    : m_appender(std::make_shared<InternalAppender>()),
      m_layout(std::make_shared<log4cxx::PatternLayout>(
          LOG4CXX_STR("%d{HH:mm:ss,SSS} %t %7c{1}.%-5p - %m%n"))) {
  m_appender->setName(LOG4CXX_STR("__INTERNAL__"));
  m_appender->setLayout(m_layout);
  m_appender->setThreshold(log4cxx::Level::toLevel(log4cxx::Level::DEBUG_INT));
}

void InternalLog::attach(const log4cxx::LoggerPtr& logger) {
  if (logger) logger->addAppender(m_appender);
}

void InternalLog::clear() { m_appender->clearLines(); }

QString InternalLog::text() const { return m_appender->lines().join(QString()); }

}  // namespace tenmark
