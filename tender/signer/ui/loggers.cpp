// The loggers, each looked up once.
#include "tender/signer/ui/loggers.h"

namespace tenmark {

log4cxx::LoggerPtr mainLogger() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("main");
  return logger;
}
log4cxx::LoggerPtr zipLogger() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("zip");
  return logger;
}
log4cxx::LoggerPtr fileLogger() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("file");
  return logger;
}
log4cxx::LoggerPtr wizardLogger() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("wizard");
  return logger;
}

namespace {
InternalLog*& internalLogSlot() {
  static InternalLog* log = nullptr;
  return log;
}
}  // namespace

InternalLog* internalLog() { return internalLogSlot(); }
void setInternalLog(InternalLog* log) { internalLogSlot() = log; }

}  // namespace tenmark
