// A program that leaves its staged road open: `static` holds it in a static object, which ends
// after the main thread's own objects; `thread` makes it on a thread that ends without shutting
// it down. It brings the kernel up (the soft token's card report), prints the container and the
// kernel host's pid, and returns; the road must end by itself on the way out.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "connector/tests/staged_road.h"
#include "platform/os/process.h"

namespace {

void Report(qem::testing::StagedRoad& road) {
  const std::string container = road.SoftTokenContainer();
  std::printf("container=%s\n", container.c_str());
  for (DWORD pid : platform::FindSessionProcesses("qemSEMx")) std::printf("kernel host=%u\n", static_cast<unsigned>(pid));
  std::fflush(stdout);
}

std::unique_ptr<qem::testing::StagedRoad>& StaticRoad() {
  static std::unique_ptr<qem::testing::StagedRoad> road;
  return road;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[3], "static") != 0 && std::strcmp(argv[3], "thread") != 0)) {
    std::fprintf(stderr, "usage: left_open_road <stage> <run folder> static|thread\n");
    return 2;
  }
  if (std::strcmp(argv[3], "static") == 0) {
    StaticRoad() = std::make_unique<qem::testing::StagedRoad>(argv[1], argv[2]);
    Report(*StaticRoad());
    return 0;
  }
  std::thread([&] {
    auto* road = new qem::testing::StagedRoad(argv[1], argv[2]);
    Report(*road);
    // Left open on purpose; the thread's end shuts it down (its memory stays to the exit).
    static std::unique_ptr<qem::testing::StagedRoad> kept;
    kept.reset(road);
  }).join();
  std::printf("thread ended\n");
  std::fflush(stdout);
  return 0;
}
