// The byte consumer of the tendering code, its C handle forms and the sink over a received handle.
#pragma once

#include "tender/libs/util/pelmo_c.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo {

class ByteSink : public RefCounted {
 public:
  virtual void write(const char* data, unsigned length) = 0;
  // 0 unless a sink has something to report.
  virtual int flush() { return 0; }
  // The borrowed handle, for the duration of one call into a library.
  PelmoOutput_C asPelmoOutput();
};

// {sink, table whose add-reference and release do nothing}, also for a null sink: the table's
// write then does nothing and its flush answers 1.
PelmoOutput_C makePelmoOutput(ByteSink* sink);
// {sink, table that adds and releases references}; {null, null} for a null sink. Adds none itself.
PelmoOutput_C makeCountedPelmoOutput(ByteSink* sink);

// A ByteSink over a handle received from outside. Holding a pair takes a reference through its
// entry 2 and letting it go releases through entry 3 (each skipped when missing).
class CInterfaceAdapter final : public ByteSink {
 public:
  CInterfaceAdapter() = default;
  // Borrowed: the sink outlives the adapter.
  explicit CInterfaceAdapter(ByteSink* sink) { attach(makePelmoOutput(sink)); }
  explicit CInterfaceAdapter(PelmoOutput_C handle) { attach(handle); }
  CInterfaceAdapter(const CInterfaceAdapter&) = delete;
  CInterfaceAdapter& operator=(const CInterfaceAdapter&) = delete;
  // Holds the sink through a counted handle; nothing when it is the sink already held.
  CInterfaceAdapter& operator=(ByteSink* sink);
  ~CInterfaceAdapter() override { attach({nullptr, nullptr}); }

  void attach(PelmoOutput_C handle);
  void attach(void* context, const void* const* functions) {
    attach(PelmoOutput_C{context, functions});
  }
  // Entry 0; nothing without a table or entry.
  void write(const char* data, unsigned length) override;
  // Entry 1; 1 without a table, 0 without the entry.
  int flush() override;
  const PelmoOutput_C& handle() const { return m_handle; }

 private:
  PelmoOutput_C m_handle{nullptr, nullptr};
};

}  // namespace pelmo
