// CqemModuleJob: the binding state taken at construction and the ownership of the module.
#include "core/config/module_job.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/module.h"

namespace {

// A binder that counts its destructions.
struct CountedModule : CqemModule {
  // The counter is held by reference, so it can still be read after the module is gone.
  explicit CountedModule(int& destroyed) : m_destroyed(destroyed) {}
  // Overrides the base destructor, which is therefore virtual: a delete through a CqemModule
  // pointer counts too.
  ~CountedModule() override { ++m_destroyed; }
  int& m_destroyed;
};

TEST(ModuleJob, BoundOnlyForAModuleLoadedAtConstruction) {
  CqemModule unbound, bound;
  // The load has to come before the jobs are built, because a job takes the bound state once, in
  // its constructor.
  ASSERT_EQ(bound.Load((std::string(QEM_CONFIG_FIXTURES) + "/qemtestjobs.so").c_str()), QEM_S_OK);
  struct Case {
    const char* name;
    CqemModule* module;
    BYTE bound;
  };
  const Case kCases[] = {
      {"no module", nullptr, 0},
      {"module not bound", &unbound, 0},
      {"bound module", &bound, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const CqemModuleJob job(c.module, 0x1234);
    EXPECT_EQ(job.m_bBound, c.bound);
    EXPECT_EQ(job.m_pModule, c.module);
    EXPECT_EQ(job.m_dwHostInterface, 0x1234u);
    EXPECT_EQ(job.m_bOwnsModule, 0);
    EXPECT_EQ(job.m_pfnCompletion, nullptr);
    EXPECT_EQ(job.m_pCompletionContext, nullptr);
    EXPECT_EQ(job.m_dwParentWindow, 0u);
  }
  // Bound is a state of construction time, not a view of the module.
  const CqemModuleJob job(&bound, 0);
  bound.Unload();
  // The job still says bound after the unload; code that needs the present state has to ask the
  // module, as the next line does.
  EXPECT_EQ(job.m_bBound, 1);
  EXPECT_FALSE(job.m_pModule->m_bLoaded);
}

TEST(ModuleJob, DeletesTheModuleOnlyWhenItOwnsIt) {
  int destroyed = 0;
  auto owned = std::make_unique<CountedModule>(destroyed);
  CountedModule kept(destroyed);
  {
    CqemModuleJob owning(owned.get(), 0);
    // A job starts as a borrower, and ownership is passed by setting the flag. The unique_ptr then
    // has to let go before the block ends, or the module would be deleted twice.
    owning.m_bOwnsModule = 1;
    owned.release();
    CqemModuleJob borrowing(&kept, 0);
  }
  EXPECT_EQ(destroyed, 1) << "the owned module is gone, the borrowed one is not";
}

}  // namespace
