// DragFilesOnto: files dragged by a real XDND drag from the drag source program
// (qem_test_drag_source, a window at 700,20 of 80 x 80 pixels) onto a place of the screen,
// the mouse driven by xdotool; the answer the drop gave the source ("copy", "move", "ignore";
// "" when the source did not report). After a Move the source deletes the files, as a file
// manager does. Needs DISPLAY (XSession) and the program's path.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/command.h"
#include "testing/desktop/started_program.h"
#include "testing/files.h"

namespace qem::testing {

struct DragOptions {
  std::string offer = "copy";    // "copy", "move" or "copy,move"
  std::string propose = "copy";  // the action the source proposes
};

inline std::string DragFilesOnto(const std::string& sourceProgram, int x, int y,
                                 const std::vector<std::string>& paths,
                                 const DragOptions& options = {}) {
  static int s_drags = 0;
  const std::string log = TempPath("drag-source-" + std::to_string(++s_drags) + ".txt");
  std::vector<std::string> args = {"--at", "700,20", "--offer", options.offer, "--propose",
                                   options.propose};
  args.insert(args.end(), paths.begin(), paths.end());
  StartedProgram source(sourceProgram, args, log);
  if (!source.started()) return {};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^DragSource$"}).exitCode !=
         0) {
    if (std::chrono::steady_clock::now() > end) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Pressed in the source, moved in two steps (the target sees the drag enter, then move),
  // released on the place.
  RunCommand({"xdotool", "mousemove", "740", "60", "mousedown", "1", "sleep", "0.3", "mousemove",
              std::to_string(x - 20), std::to_string(y), "sleep", "0.3", "mousemove",
              std::to_string(x), std::to_string(y), "sleep", "0.3", "mouseup", "1"});
  source.waitFor(std::chrono::seconds(10));
  const std::string said = ReadFileOrEmpty(log);
  const auto at = said.find("drop=");
  if (at == std::string::npos) return {};
  return said.substr(at + 5, said.find('\n', at) - at - 5);
}

}  // namespace qem::testing
