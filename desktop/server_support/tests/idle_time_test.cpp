// The servers' idle time and pause: the standard unless the variable holds a whole number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "desktop/server_support/idle_time.h"

namespace {

TEST(ServerTimes, AWholeNumberInTheVariableReplacesTheStandard) {
  struct TimeCase {
    const char* text;  // null: unset
    DWORD expected;
  };
  const TimeCase kTimeCases[] = {
      {nullptr, 5000}, {"", 5000}, {"200", 200}, {"0", 0}, {"20x", 5000}, {"-1", 5000}, {" 5", 5000},
  };
  // The test main sets a short pause for every program.
  unsetenv("QEM_SERVER_IDLE_MS");
  unsetenv("QEM_SERVER_PAUSE_MS");
  for (const char* name : {"QEM_SERVER_IDLE_MS", "QEM_SERVER_PAUSE_MS"}) {
    for (const TimeCase& c : kTimeCases) {
      SCOPED_TRACE(std::string(name) + "=" + (c.text ? c.text : "(unset)"));
      if (c.text)
        setenv(name, c.text, 1);
      else
        unsetenv(name);
      const DWORD idle = qem::desktop::ServerIdleMs(5000);
      const DWORD pause = qem::desktop::ServerPauseMs(5000);
      EXPECT_EQ(std::string(name) == "QEM_SERVER_IDLE_MS" ? idle : pause, c.expected);
      EXPECT_EQ(std::string(name) == "QEM_SERVER_IDLE_MS" ? pause : idle, 5000u) << "the other one";
    }
    unsetenv(name);
  }
}

}  // namespace
