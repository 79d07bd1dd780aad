// In-process job interfaces for the tests: a CqemModule whose entry points are test functions,
// standing for the certificate-supply module and for the kernel's verify-file job.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config/module.h"
#include "platform/os/types.h"

namespace trust_test {

// What the module saw and how it answers. One is active at a time (the entry points are plain
// functions).
struct JobScript {
  // Calls in order: "SetJob 8448", "SetData 2147487776=0", "DoJob 2147483648", "GetData ...",
  // "CloseJob"; BSTR values are shown as their text.
  std::vector<std::string> calls;
  DWORD setJobResult = 0x21000001u;
  LONG jobHandle = 7;
  // The job's work when DoJob runs: returns the result DoJob answers (and stores).
  std::function<DWORD(const std::vector<std::pair<LONG, std::string>>& items, LONG flags)> doJob;
  // Answered for GetData 0x80002250 when set.
  bool hasResultWord = false;
  DWORD resultWord = 0;
  // The data items set on the job: id and value (a number as decimal text, a BSTR as text).
  std::vector<std::pair<LONG, std::string>> items;
  // Unloads the module (m_bLoaded 0) when DoJob is reached.
  bool unloadBeforeDoJob = false;
  // Unloads the module after the first SetData.
  bool unloadAfterSetData = false;
};

// A bound binder over the test functions with script as the active script; unbound and
// inactive again when destroyed.
class ScriptedModule final : public CqemModule {
 public:
  explicit ScriptedModule(JobScript& script);
  ~ScriptedModule() override;
};

// The text of a data item, empty when it was not set.
std::string Item(const JobScript& script, LONG id);

// The verify-file job as the kernel would answer it, checked by openssl cms -verify against
// the RSA root of the test PKI: 0x21002FFF when the file verifies, 0xE1002003 otherwise.
DWORD OpensslVerdict(const std::string& file);

}  // namespace trust_test
