// CqemVerifyFileJob: the items, flags and answers of the kernel's verify-file job.
#include "core/trust/verify_file_job.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/trust/tests/job_interfaces.h"

namespace {

using trust_test::JobScript;
using trust_test::ScriptedModule;

// Drives CqemVerifyFileJob with a ScriptedModule, which notes the module calls as lines of text in
// its JobScript and answers as the script says. The tests compare those lines in order, which
// fixes the sequence SetJob, two SetData, DoJob, GetData for the result word and CloseJob, along
// with the returned status. Scripts that refuse the job or unload the module midway show where the
// sequence stops. The last test covers who deletes the module.
TEST(VerifyFileJob, SendsTheFileAndReturnsTheVerdict) {
  struct Case {
    const char* name;
    DWORD flags;
    bool wantWord;
    DWORD verdict;
    std::vector<std::string> calls;
  };
  // The calls are noted in decimal: 4660 is the parent window 0x1234, and the DoJob flags are
  // 0x80000000 with flag bit 0 set and 0x20000000 without it. GetData is expected in the case that
  // passes a result word and not in the other.
  const Case cases[] = {
      {"flag bit 0, result word",
       1,
       true,
       0xA1002005u,
       {"SetJob 8448", "SetData 2147487776=4660",
        "SetData 2147487792=/tmp/Vertrauensliste \xC3\xA4.zip.p7m", "DoJob 2147483648",
        "GetData 2147492432", "CloseJob"}},
      {"no flag, no word",
       0,
       false,
       0x21002FFFu,
       {"SetJob 8448", "SetData 2147487776=4660",
        "SetData 2147487792=/tmp/Vertrauensliste \xC3\xA4.zip.p7m", "DoJob 536870912", "CloseJob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobScript script;
    script.doJob = [&](const auto&, LONG) { return c.verdict; };
    script.hasResultWord = true;
    script.resultWord = 0x08000001u;
    ScriptedModule module(script);
    CqemVerifyFileJob job(&module);
    job.m_dwParentWindow = 0x1234;
    DWORD word = 0;
    EXPECT_EQ(
        job.Run("/tmp/Vertrauensliste \xC3\xA4.zip.p7m", c.flags, c.wantWord ? &word : nullptr),
        c.verdict);
    EXPECT_EQ(script.calls, c.calls);
    EXPECT_EQ(word, c.wantWord ? 0x08000001u : 0u);
  }
}

TEST(VerifyFileJob, FailuresOfTheModule) {
  {
    CqemVerifyFileJob none(nullptr);
    EXPECT_EQ(none.Run("x", 1), QEM_E_INVALID_PARAMETER);
  }
  {
    JobScript script;
    ScriptedModule module(script);
    module.m_bLoaded = 0;
    CqemVerifyFileJob job(&module);
    EXPECT_EQ(job.Run("x", 1), QEM_E_INVALID_PARAMETER);
    EXPECT_TRUE(script.calls.empty());
  }
  {
    SCOPED_TRACE("SetJob refused: nothing to close");
    JobScript script;
    script.setJobResult = 0xE100FFF0u;
    ScriptedModule module(script);
    CqemVerifyFileJob job(&module);
    EXPECT_EQ(job.Run("x", 1), 0xE100FFF0u);
    EXPECT_EQ(script.calls, std::vector<std::string>{"SetJob 8448"});
  }
  {
    SCOPED_TRACE("unloaded during the job");
    JobScript script;
    script.unloadBeforeDoJob = true;
    ScriptedModule module(script);
    CqemVerifyFileJob job(&module);
    // A start value other than 0 shows that the failed run leaves the caller's word alone.
    DWORD word = 5;
    EXPECT_EQ(job.Run("x", 1, &word), QEM_E_NOT_SUPPORTED);
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(script.calls.back(),
              "DoJob 2147483648");  // no GetData, no CloseJob on an unloaded module
  }
  {
    SCOPED_TRACE("unloaded before DoJob");
    JobScript script;
    script.unloadAfterSetData = true;
    ScriptedModule module(script);
    CqemVerifyFileJob job(&module);
    EXPECT_EQ(job.Run("x", 1), QEM_E_NOT_SUPPORTED);
    // The module goes away after the first item, so the file name is not sent any more.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"SetJob 8448", "SetData 2147487776=0"}));
  }
}

TEST(VerifyFileJob, DeletesAnOwnedModule) {
  // Static because the destructor of a local struct cannot use the test's automatic variables.
  static int destroyed = 0;
  struct Counted final : CqemModule {
    ~Counted() override { ++destroyed; }
  };
  { CqemVerifyFileJob job(std::make_unique<Counted>().release(), true); }
  EXPECT_EQ(destroyed, 1);
  // This object dies only after the last check, so a count still at 1 there means the job left a
  // borrowed module alone.
  Counted kept;
  { CqemVerifyFileJob job(&kept); }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
