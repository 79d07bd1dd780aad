// The switch scan: only the whole rest of the line after "-" or "/" counts, in any case.
#include <gtest/gtest.h>

#include "desktop/server_support/server_switches.h"

namespace {

using qem::desktop::ScanServerSwitch;
using qem::desktop::ServerSwitch;

TEST(ServerSwitches, OnlyTheLastSwitchOnTheLineCounts) {
  struct Case {
    const char* line;
    ServerSwitch expected;
  };
  const Case kCases[] = {
      {"-RegServer", ServerSwitch::RegServer},
      {"/regserver", ServerSwitch::RegServer},
      {"-Embedding /UNREGSERVER", ServerSwitch::UnregServer},
      {"/RegServer x", ServerSwitch::None},
      {"/RegServer -Embedding", ServerSwitch::None},
      {"RegServer", ServerSwitch::None},
      {"-RegServer ", ServerSwitch::None},
      {"--RegServer", ServerSwitch::RegServer},  // the second "-" leaves the switch as the rest
      {"-Embedding", ServerSwitch::None},
      {"", ServerSwitch::None},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ScanServerSwitch(c.line), c.expected);
  }
}

}  // namespace
