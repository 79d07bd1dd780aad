#include "tender/libs/util/caught.h"

#include <exception>
#include <new>

#include <log4cxx/logger.h>

namespace pelmo {

void NoteCaught(const char* where) noexcept {
  const char* what = "unknown exception";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {  // classified only; the note follows
  }
  try {
    static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("pelmo");
    LOG4CXX_ERROR(logger, (where ? where : "") << ": " << what);
  } catch (...) {
    // The note of a fault cannot itself be noted: the caller's answer matters more.
  }
}

}  // namespace pelmo
