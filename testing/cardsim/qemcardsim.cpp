// qemcardsim: a simulated card in a vpcd reader slot, driven by commands on standard input.
//
//   qemcardsim --port <vpcd port> [--profile base] [--pki <dir>] [--log <file>] [--removed]
//
// The card is inserted at start unless --removed is given. Commands, one a line: "insert",
// "remove", "quit" (end of input quits too). Each is answered with "ok" or "error <text>" on
// standard output once done. With --log every command and power event is appended to the file
// as one line (DescribeRecord).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/cardsim/vpcd_card.h"

namespace {

int Usage() {
  std::cerr << "usage: qemcardsim --port <port> [--profile <name>] [--pki <dir>] [--log <file>] "
               "[--removed]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string profileName = "base", logFile;
  const char* pkiEnv = std::getenv("QEM_TEST_PKI");
  std::string pkiDir = pkiEnv ? pkiEnv : "";
  bool inserted = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--port")
      port = std::atoi(value().c_str());
    else if (arg == "--profile")
      profileName = value();
    else if (arg == "--pki")
      pkiDir = value();
    else if (arg == "--log")
      logFile = value();
    else if (arg == "--removed")
      inserted = false;
    else
      return Usage();
  }
  if (port <= 0 || port > 65535 || pkiDir.empty()) return Usage();

  try {
    qem::cardsim::CardEngine engine(qem::cardsim::ProfileByName(profileName, pkiDir));
    engine.SetCommandHook(qem::cardsim::FamilyCommandHook(profileName));
    std::ofstream log;
    std::mutex logLock;
    if (!logFile.empty()) {
      log.open(logFile, std::ios::app);
      engine.SetListener([&](const qem::cardsim::ApduRecord& record) {
        std::lock_guard lock(logLock);
        log << qem::cardsim::DescribeRecord(record) << std::endl;
      });
    }
    qem::cardsim::VpcdCard card(engine, port);
    if (inserted) card.Insert();
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
      try {
        if (line == "insert")
          card.Insert();
        else if (line == "remove")
          card.Remove();
        else if (line == "quit")
          break;
        else
          throw std::runtime_error("unknown command " + line);
        std::cout << "ok" << std::endl;
      } catch (const std::exception& e) {
        std::cout << "error " << e.what() << std::endl;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "qemcardsim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
