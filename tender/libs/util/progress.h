// The progress interface of long writes, its C handle and the monitor over a received handle.
#pragma once

#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

class ProgressMonitor {
 public:
  virtual ~ProgressMonitor() = default;
  virtual bool isCancelled() = 0;
  virtual void setTotal(int total) {}
  virtual void setProgress(int done) = 0;
  virtual void finish() {}
};

// {monitor, five-entry table}: [0] isCancelled as 0 or 1, [1] setTotal, [2] setProgress,
// [3] finish, [4] nothing. The monitor must exist; the handle does not own it.
ProgressHandle makeProgressHandle(ProgressMonitor* monitor);

// A ProgressMonitor over a received handle; takes no reference. A missing table or entry is
// "not supported": not cancelled, and the other calls do nothing.
class ProgressAdapter final : public ProgressMonitor {
 public:
  explicit ProgressAdapter(ProgressHandle handle) : m_handle(handle) {}
  ProgressAdapter(void* context, const PelmoProgressFunctions* functions)
      : m_handle{context, functions} {}
  bool isCancelled() override;
  void setTotal(int total) override;
  void setProgress(int done) override;
  void finish() override;

 private:
  ProgressHandle m_handle;
};

}  // namespace pelmo
