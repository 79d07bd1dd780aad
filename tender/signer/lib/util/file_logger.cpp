// The base layer's log hook on log4cxx.
#include "tender/signer/lib/util/file_logger.h"

#include <log4cxx/logger.h>

#include "tender/libs/util/file_util.h"

namespace tenmark {
namespace {

// Hands the base layer two functions, one asking whether a level is enabled and one writing a
// text. Both map the level through levelOf and share one logger, looked up on first use.
log4cxx::LoggerPtr fileLogger() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("file");
  return logger;
}

log4cxx::LevelPtr levelOf(pelmo::FileLogLevel level) {
  switch (level) {
    case pelmo::FileLogLevel::Trace:
      return log4cxx::Level::getTrace();
    case pelmo::FileLogLevel::Debug:
      return log4cxx::Level::getDebug();
    case pelmo::FileLogLevel::Warn:
      // Leaves the switch for the return below, which also serves a value outside the listed
      // levels.
      break;
  }
  return log4cxx::Level::getWarn();
}

bool enabled(pelmo::FileLogLevel level) { return fileLogger()->isEnabledFor(levelOf(level)); }

void write(pelmo::FileLogLevel level, const std::string& text) {
  fileLogger()->log(levelOf(level), text, LOG4CXX_LOCATION);
}

}  // namespace

void connectFileLogger() { pelmo::setFileLog({&enabled, &write}); }

}  // namespace tenmark
