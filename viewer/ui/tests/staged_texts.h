// The texts of a staged resource library of the viewer (engView.so, deuView.so) by number, for
// dialogs that take the library's text loader.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/library.h"
#include "platform/suite/lang/load_string.h"

namespace viewer_test {

// The library is held while the loader lives.
inline std::function<std::string(unsigned)> StagedTexts(const char* name) {
  const std::string path = std::string(std::getenv("QEM_STAGE_DIR")) + "/" + name;
  std::shared_ptr<void> module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), [](void* handle) {
    if (handle) FreeLibrary(static_cast<HMODULE>(handle));
  });
  EXPECT_TRUE(module) << path;
  return [module](unsigned id) {
    char text[1024];
    const int n = module ? LoadStringA(static_cast<HMODULE>(module.get()), id, text, sizeof text) : 0;
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
  };
}

}  // namespace viewer_test
