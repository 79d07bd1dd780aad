// A library loaded by name for the lifetime of the holder.
#pragma once

#include "platform/os/library.h"

namespace tenmark {

class DynamicLibrary {
 public:
  // Nothing for a null name; loadFailed() stays true until a load succeeds.
  explicit DynamicLibrary(const char* fileName);
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  virtual ~DynamicLibrary();
  bool loadFailed() const { return m_loadFailed; }
  // Null when not loaded or not exported.
  FARPROC entryPoint(const char* name) const;

 private:
  HMODULE m_handle = nullptr;
  bool m_loadFailed = true;
};

}  // namespace tenmark
