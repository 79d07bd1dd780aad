// The process's table of element and attribute names (see internal/name_table.h).
#include "platform/gaeb/model/internal/name_table.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace platform::gaeb::internal {

namespace {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

std::uint32_t QuickHash(std::string_view s) noexcept {
  std::uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// The parser asks for the same few names millions of times: a per-thread cache in front of
// the locked table.
constexpr std::size_t kCacheSlots = 1024;
thread_local std::array<const std::string*, kCacheSlots> t_cache{};

}  // namespace

const std::string& InternName(std::string_view name) {
  const std::uint32_t slot = QuickHash(name) & (kCacheSlots - 1);
  const std::string* cached = t_cache[slot];
  if (cached && *cached == name) return *cached;
  static std::mutex guard;
  // Never destroyed: trees held by other statics may still ask for their names at exit.
  static auto& names = *new std::unordered_set<std::string, NameHash, std::equal_to<>>;
  const std::string* held;
  {
    std::lock_guard lock(guard);
    auto it = names.find(name);
    if (it == names.end()) it = names.emplace(name).first;
    held = &*it;
  }
  t_cache[slot] = held;
  return *held;
}

}  // namespace platform::gaeb::internal
