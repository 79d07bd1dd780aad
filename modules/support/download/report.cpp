// ReportToCallback: forwards a message with its argument list to the owner's function.
#include "modules/support/download/report.h"

void ReportToCallback(CqemMessageFunction* holder, int level, const char* format, ...) {
  if (!holder || !*holder || !format) return;
  va_list args;
  va_start(args, format);
  (*holder)(level, format, args);
  va_end(args);
}
