// qemSEMr: the component starter, started at log-on by its autostart entry.
#include "desktop/server_support/server_switches.h"
#include "desktop/starter/starter.h"
#include "platform/os/process.h"

int main(int argc, char** argv) {
  CqemStarter starter;
  // The whole 32-bit code: a binder's result does not fit the 8 bits of a return.
  ExitProcess(starter.Run(qem::desktop::JoinArguments(argc, argv)));
}
