// The C table of a progress monitor and the adapter over a received one.
#include "tender/libs/util/progress.h"

namespace pelmo {
namespace {

int isCancelledEntry(void* m) { return static_cast<ProgressMonitor*>(m)->isCancelled() ? 1 : 0; }
void setTotalEntry(void* m, unsigned total) {
  static_cast<ProgressMonitor*>(m)->setTotal(static_cast<int>(total));
}
void setProgressEntry(void* m, unsigned done) {
  static_cast<ProgressMonitor*>(m)->setProgress(static_cast<int>(done));
}
void finishEntry(void* m) { static_cast<ProgressMonitor*>(m)->finish(); }
void nothingEntry(void*) {}

// The four entries the libraries call, then the fifth that callers of this form expect.
struct ProgressTable {
  PelmoProgressFunctions functions;
  void (*fifth)(void*);
};
const ProgressTable kTable = {{&isCancelledEntry, &setTotalEntry, &setProgressEntry, &finishEntry},
                              &nothingEntry};

}  // namespace

ProgressHandle makeProgressHandle(ProgressMonitor* monitor) { return {monitor, &kTable.functions}; }

bool ProgressAdapter::isCancelled() {
  const PelmoProgressFunctions* f = m_handle.functions;
  return f && f->isCancelled && f->isCancelled(m_handle.context) != 0;
}

void ProgressAdapter::setTotal(int total) {
  const PelmoProgressFunctions* f = m_handle.functions;
  if (f && f->begin) f->begin(m_handle.context, static_cast<unsigned>(total));
}

void ProgressAdapter::setProgress(int done) {
  const PelmoProgressFunctions* f = m_handle.functions;
  if (f && f->step) f->step(m_handle.context, static_cast<unsigned>(done));
}

void ProgressAdapter::finish() {
  const PelmoProgressFunctions* f = m_handle.functions;
  if (f && f->end) f->end(m_handle.context);
}

}  // namespace pelmo
