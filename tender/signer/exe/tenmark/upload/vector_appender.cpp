// The in-memory event appender and its registration by name.
#include "tender/signer/exe/tenmark/upload/vector_appender.h"

#include <chrono>
#include <thread>

// The class and its registration, which log4cxx's macro places at namespace scope.
using tenmark::VectorAppender;
IMPLEMENT_LOG4CXX_OBJECT(VectorAppender)

namespace tenmark {

void VectorAppender::append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard lock(m_mutex);
  m_events.push_back(event);
}

std::vector<log4cxx::spi::LoggingEventPtr> VectorAppender::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

}  // namespace tenmark
