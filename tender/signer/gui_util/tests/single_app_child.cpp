// Test child: starts the application object on "TenmarkMutex" as the program does. Ends with 1
// when another copy runs; otherwise creates the ready file (the argument) and waits to be killed.
#include <chrono>
#include <cstdio>
#include <thread>

#include "tender/signer/gui_util/single_application.h"

int main(int argc, char** argv) {
  SingleApplication app(argc, argv, "TenmarkMutex");
  if (app.isRunning()) return 1;
  if (argc > 1)
    if (std::FILE* f = std::fopen(argv[argc - 1], "w")) std::fclose(f);
  std::this_thread::sleep_for(std::chrono::minutes(1));
  return 0;
}
