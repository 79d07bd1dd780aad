// The in-memory copy of the archive, file and wizard log that the package writer stores.
#pragma once

#include <memory>
#include <mutex>

#include <QString>
#include <QStringList>

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>

namespace tenmark {

// log4cxx's object macros name its helpers without their namespace.
namespace helpers = ::log4cxx::helpers;

// A log4cxx appender that keeps each formatted line; registered with log4cxx's class registry
// as "InternalAppender", so a logging configuration can name it.
class InternalAppender final : public log4cxx::AppenderSkeleton {
 public:
  DECLARE_LOG4CXX_OBJECT(InternalAppender)
  BEGIN_LOG4CXX_CAST_MAP()
  LOG4CXX_CAST_ENTRY(InternalAppender)
  LOG4CXX_CAST_ENTRY_CHAIN(log4cxx::AppenderSkeleton)
  END_LOG4CXX_CAST_MAP()

  InternalAppender() = default;
  void close() override { m_closed = true; }
  bool requiresLayout() const override { return true; }
  // The lines so far; readers on other threads see whole lines only.
  QStringList lines() const;
  void clearLines();

 protected:
  void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) override;

 private:
  mutable std::mutex m_mutex;
  QStringList m_lines;
  bool m_closed = false;
};

// One appender named "__INTERNAL__" with the layout "%d{HH:mm:ss,SSS} %t %7c{1}.%-5p - %m%n"
// and the threshold DEBUG, attached to the loggers the program names.
class InternalLog {
 public:
  InternalLog();
  void attach(const log4cxx::LoggerPtr& logger);
  void clear();
  // Every line, each ending in the layout's line separator, joined with nothing between.
  QString text() const;

 private:
  log4cxx::LoggerPtr m_logger;  // empty; the loggers attached to are the caller's
  std::shared_ptr<InternalAppender> m_appender;
  std::shared_ptr<log4cxx::PatternLayout> m_layout;
};

}  // namespace tenmark
