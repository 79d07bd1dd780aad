// The application's loggers: "main" for the application and its window; "zip", "file" and
// "wizard" for the package archive, the package files and the bidding wizard, which the start
// attaches to the in-memory log.
#pragma once

#include <log4cxx/logger.h>

namespace tenmark {

class InternalLog;

log4cxx::LoggerPtr mainLogger();
log4cxx::LoggerPtr zipLogger();
log4cxx::LoggerPtr fileLogger();
log4cxx::LoggerPtr wizardLogger();

// The in-memory log of the three package loggers; null until the start makes it.
InternalLog* internalLog();
void setInternalLog(InternalLog* log);

}  // namespace tenmark
