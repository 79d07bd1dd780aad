// The end of the signature environment as kavr_terminate does it (terminateEnvironment: the card
// library's terminals released, qemCnn loaded, job 0x100F run, the connector released) beside a
// bare C client that loads the same staged connector and runs the same job. Goal: within 1.3x.
//
// Each iteration ends a freshly started kernel host: a fresh road in a fresh folder, brought up
// by the soft token's card report (not timed); only the end is timed.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/compare_report.h"
#include "connector/tests/staged_road.h"
#include "platform/automation/variant.h"
#include "platform/contract/job_ids.h"
#include "tender/libs/card/pelmo_card.h"
#include "tender/tools/kavr/terminate_environment.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string freshFolder() {
  char pattern[] = "/tmp/qemkavrbench-XXXXXX";
  return mkdtemp(pattern) ? pattern : "";
}

// The bare client: the connector's C functions by name, nothing else.
long bareExitJob(const std::string& connector) {
  void* library = dlopen(connector.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return 0;
  const auto initialize = reinterpret_cast<LONG (*)(const char*)>(dlsym(library, "KAVR_InitializeAPI"));
  const auto setJob = reinterpret_cast<LONG (*)(VARIANT, LONG, LONG*)>(dlsym(library, "KAVR_SetJob"));
  const auto doJob = reinterpret_cast<LONG (*)(VARIANT, LONG, LONG*)>(dlsym(library, "KAVR_DoJob"));
  const auto closeJob = reinterpret_cast<LONG (*)(LONG, LONG*)>(dlsym(library, "KAVR_CloseJob"));
  const auto release = reinterpret_cast<LONG (*)()>(dlsym(library, "KAVR_ReleaseAPI"));
  LONG status = 0;
  if (initialize && setJob && doJob && closeJob && release) {
    initialize(nullptr);
    VARIANT job;
    VariantInit(&job);
    job.vt = VT_I4;
    job.lVal = static_cast<LONG>(QEMJOB_JOB_EXIT);
    VARIANT none;
    VariantInit(&none);
    setJob(job, 0, &status);
    doJob(none, 0, &status);
    LONG closed = 0;
    closeJob(0, &closed);
    release();
  }
  dlclose(library);
  return status;
}

template <class End>
void endFreshEnvironments(benchmark::State& state, End end) {
  long last = 0;
  for (auto _ : state) {
    const std::string folder = freshFolder();
    if (folder.empty()) return state.SkipWithError("mkdtemp failed");
    try {
      auto road = std::make_unique<qem::testing::StagedRoad>(QEM_BENCH_STAGE, folder + "/road");
      if (road->SoftTokenContainer().empty()) {
        state.SkipWithError("the road did not come up");
      } else {
        const auto start = Clock::now();
        last = end();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
      }
      (void)road->Shutdown();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (state.error_occurred()) return;
  }
  char label[32];
  std::snprintf(label, sizeof label, "0x%08X", static_cast<unsigned>(last));
  state.SetLabel(label);
}

void BM_TerminateEnvironment(benchmark::State& state) {
  const std::string connector = std::string(QEM_BENCH_STAGE) + "/qemCnn.so";
  endFreshEnvironments(state, [&] {
    return static_cast<long>(kavr::terminateEnvironment(connector, &Pelmo_exit));
  });
}
BENCHMARK(BM_TerminateEnvironment)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_BareClientExitJob(benchmark::State& state) {
  const std::string connector = std::string(QEM_BENCH_STAGE) + "/qemCnn.so";
  endFreshEnvironments(state, [&] { return bareExitJob(connector); });
}
BENCHMARK(BM_BareClientExitJob)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

QEM_BENCH_COMPARE("BM_TerminateEnvironment", "BM_BareClientExitJob",
                  "terminateEnvironment against a bare C client running job 0x100F through the "
                  "same staged connector, each ending a freshly started kernel host (goal: within 1.3x)");

}  // namespace

QEM_BENCH_MAIN()
