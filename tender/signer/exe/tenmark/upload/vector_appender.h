// A log4cxx appender that keeps every event in memory, for logging configurations that name it.
#pragma once

#include <mutex>
#include <vector>

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/spi/loggingevent.h>

namespace tenmark {

// log4cxx's object macros name its helpers without their namespace.
namespace helpers = ::log4cxx::helpers;

// Registered with log4cxx's class registry as "VectorAppender". Needs no layout; keeps each
// event in arrival order for as long as it lives, each stored 100 ms after it arrived; closing
// only marks it closed. The program itself creates none.
class VectorAppender final : public log4cxx::AppenderSkeleton {
 public:
  DECLARE_LOG4CXX_OBJECT(VectorAppender)
  BEGIN_LOG4CXX_CAST_MAP()
  LOG4CXX_CAST_ENTRY(VectorAppender)
  LOG4CXX_CAST_ENTRY_CHAIN(log4cxx::AppenderSkeleton)
  END_LOG4CXX_CAST_MAP()

  VectorAppender() = default;
  void close() override { m_closed = true; }
  bool requiresLayout() const override { return false; }
  bool isClosed() const { return m_closed; }
  std::vector<log4cxx::spi::LoggingEventPtr> events() const;

 protected:
  void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) override;

 private:
  mutable std::mutex m_mutex;
  std::vector<log4cxx::spi::LoggingEventPtr> m_events;
  bool m_closed = false;
};

}  // namespace tenmark
