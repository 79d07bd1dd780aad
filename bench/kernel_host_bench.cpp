// A Quillbox.Job1 job through the kernel host, against the bare cross-process Invoke it is made of.
//
// The host is qemSEMx in a private installation beside the host tests' fixture kernel, started
// by COM; registry, profile and runtime folders are private temporary ones. A job through the
// host is: the host's object made by CLSID (a connection, the class object, CreateInstance),
// DoJob into the host, and the kernel's calls back into the job object (QueryInterface for
// IqemJob, GetData of the job id, SetData of the output item). BM_BareInvoke times one Invoke
// into the host (the process query, which the kernel never sees), as automation_call_bench
// times its bare Invoke.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/automation/apartment.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/suite/jobserver/job_proxies.h"
#include "platform/suite/jobserver/semx_interface.h"

namespace {

IqemJob* g_job = nullptr;
IDispatch* g_host = nullptr;

VARIANT I4(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

void BM_JobThroughHost(benchmark::State& state) {
  VARIANT empty;
  VariantInit(&empty);
  for (auto _ : state) {
    LONG result = 0;
    if (g_job->DoJob(empty, 0, &result) != S_OK || result != 0x21000001) {
      state.SkipWithError("job failed");
      break;
    }
  }
}
BENCHMARK(BM_JobThroughHost)->UseRealTime();

void BM_BareInvoke(benchmark::State& state) {
  VARIANT value;
  VariantInit(&value);
  LONG result = 0;
  VARIANT args[5];
  // GetData(0, VT_I4 -1, 0, &value, &result), last argument first
  args[0].vt = VT_BYREF | VT_I4;
  args[0].plVal = &result;
  args[1].vt = VT_BYREF | VT_VARIANT;
  args[1].pvarVal = &value;
  args[2] = I4(0);
  args[3] = I4(-1);
  args[4] = I4(0);
  DISPPARAMS params{args, nullptr, 5, 0};
  for (auto _ : state) {
    if (g_host->Invoke(platform::jobs::kSemxGetData, IID_NULL, 0, DISPATCH_METHOD, &params,
                       nullptr, nullptr, nullptr) != S_OK ||
        result != 0x21000001) {
      state.SkipWithError("Invoke failed");
      break;
    }
  }
}
BENCHMARK(BM_BareInvoke)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/qembench-XXXXXX";
  const char* base = mkdtemp(pattern);
  if (!base) return 2;
  const fs::path root(base);
  fs::create_directories(root / "root" / "registry");
  fs::create_directories(root / "config");
  fs::create_directories(root / "runtime");
  fs::create_directories(root / "inst");
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("QEM_ROOT", (root / "root").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  setenv("LD_LIBRARY_PATH", QEM_STAGE, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  fs::copy_file(QEM_HOST_PATH, root / "inst" / "qemSEMx");
  fs::copy_file(QEM_JOBSERVER_PATH, root / "inst" / "qemJob.so");
  fs::copy_file(QEM_FIXTURE_KERNEL, root / "inst" / "qemSEMk.so");
  const std::string host = (root / "inst" / "qemSEMx").string();

  int rc = 1;
  if (std::system(("'" + host + "' -RegServer").c_str()) == 0 && CoInitialize(nullptr) == S_OK &&
      platform::jobs::RegisterJobInterfaces() == S_OK) {
    CLSID clsid{};
    platform::ComPtr<IqemJob> job;
    platform::ComPtr<IDispatch> semx;
    LONG result = 0;
    if (CLSIDFromProgID(platform::Utf8ToUtf16(kQuillboxJob1ProgId).c_str(), &clsid) == S_OK &&
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqemJob, job.PutVoid()) == S_OK &&
        job->SetJob(I4(0x3101), 0, &result) == S_OK &&
        CoCreateInstance(CLSID_qemSEMx, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                         semx.PutVoid()) == S_OK) {
      g_job = job.Get();
      g_host = semx.Get();
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      rc = 0;
      // The host outlives its clients: end it as the kernel's exit does.
      LONG ended = 0;
      platform::ComPtr<IqemJob> last;
      if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqemJob, last.PutVoid()) == S_OK) {
        VARIANT empty;
        VariantInit(&empty);
        last->SetJob(I4(0x100F), 0, &ended);
        last->DoJob(empty, 0, &ended);
      }
    } else {
      std::fprintf(stderr, "kernel_host_bench: the host did not serve\n");
    }
  }
  CoUninitialize();
  std::error_code error;
  fs::remove_all(root, error);
  return rc;
}
