#include "testing/build_path.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace {

namespace fs = std::filesystem;

fs::path BuildFolderAbove(const fs::path& start) {
  std::error_code error;
  for (fs::path folder = start; !folder.empty(); folder = folder.parent_path()) {
    if (fs::exists(folder / "CMakeCache.txt", error)) {
      return folder;
    }
    if (folder == folder.parent_path()) {
      break;
    }
  }
  return {};
}

fs::path FolderOf(const char* file) {
  std::error_code error;
  const fs::path canonical = fs::canonical(file, error);
  return error ? fs::path() : canonical.parent_path();
}

fs::path FindBuildFolder() {
  // A module copied out of the tree (tests install some into temporary folders) falls back to
  // the program that loaded it, and a program outside the tree (a JVM) to the environment.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&qem_build_path), &info) != 0 && info.dli_fname != nullptr) {
    if (fs::path found = BuildFolderAbove(FolderOf(info.dli_fname)); !found.empty()) {
      return found;
    }
  }
  if (fs::path found = BuildFolderAbove(FolderOf("/proc/self/exe")); !found.empty()) {
    return found;
  }
  if (const char* given = std::getenv("QEM_BUILD_ROOT"); given != nullptr && *given != '\0') {
    return given;
  }
  std::fprintf(stderr, "qem_build_path: no build folder (CMakeCache.txt) above this program; set QEM_BUILD_ROOT\n");
  return fs::current_path();
}

}  // namespace

const char* qem_build_path(const char* relative) {
  static std::mutex guard;
  // Never destroyed: static objects of other units may still ask while the program ends.
  static auto* const resolved = new std::unordered_map<std::string, std::string>();
  static const fs::path root = FindBuildFolder();
  const std::lock_guard<std::mutex> lock(guard);
  auto [entry, added] = resolved->try_emplace(relative);
  if (added) {
    const std::string text(relative);
    std::string path = (root / text).lexically_normal().string();
    const bool wantsSlash = !text.empty() && text.back() == '/';
    if (!wantsSlash && path.size() > 1 && path.back() == '/') {
      path.pop_back();
    }
    entry->second = std::move(path);
  }
  return entry->second.c_str();
}
