// Whole-file reads under the readers' size limit, and atomic writes for the writers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::gaeb::internal {

// Larger inputs are refused before they are read (a bill of 150 MB is far from it).
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

enum class LoadResult { Loaded, Failed, TooLarge };

// The file's bytes; Failed with errno in error.
LoadResult LoadFile(const std::string& path, std::string& bytes, int& error);
// The bytes through a temporary file beside path, flushed and renamed over it; false with
// errno in error, the old file then unchanged.
bool StoreFile(const std::string& path, std::string_view bytes, int& error);

}  // namespace platform::gaeb::internal
