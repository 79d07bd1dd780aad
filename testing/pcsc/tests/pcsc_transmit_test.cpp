// The private pcscd with vpcd readers: an APDU reaches the simulator through SCardTransmit, the
// program qemcardsim inserts and removes its card on command, and nothing stays running.
#include <gtest/gtest.h>

#include <PCSC/winscard.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

extern char** environ;

namespace {

using namespace qem::testing;
using qem::cardsim::CardEngine;
// The result compares directly with what Transmit returns, so commands and expected answers are
// both written as hex text.
const auto Hex = qem::cardsim::FromHex;

// Sends one APDU over T=1 and returns the whole answer, the two status bytes at its end included.
// A failed PC/SC call gives an empty string, which equals no expected status, so the comparing
// test fails.
std::string Transmit(SCARDHANDLE card, const std::string& apdu) {
  // A short APDU is answered with at most 256 data bytes and 2 status bytes, 258 in all.
  unsigned char response[258];
  // Goes in as the buffer's capacity and comes back as the number of bytes received.
  DWORD length = sizeof response;
  const LONG rv =
      SCardTransmit(card, SCARD_PCI_T1, reinterpret_cast<const unsigned char*>(apdu.data()),
                    static_cast<DWORD>(apdu.size()), nullptr, response, &length);
  if (rv != SCARD_S_SUCCESS) return {};
  return std::string(reinterpret_cast<char*>(response), length);
}

TEST(PcscFixture, ApduReachesTheSimulatorThroughPcscdAndVpcd) {
  // One reader line takes two ports: slot 0 listens on port, slot 1 on port + 1, so both must be
  // free.
  const int port = FreePortPair();
  // Kept outside the block because the daemon object is gone when its process number is checked at
  // the end.
  int pid = -1;
  {
    PcscDaemon daemon({VpcdLine("QemSim", port)});
    pid = daemon.Pid();
    CardEngine engine(qem::cardsim::BaseProfile(PkiDir()));
    qem::cardsim::VpcdCard card(engine, port);
    card.Insert();
    const std::string reader = VpcdReaderName("QemSim", 0);
    // Asserted, since everything below needs a card in the reader; the daemon's output goes into
    // the failure message.
    ASSERT_TRUE(WaitForCard(reader, true)) << daemon.Output();
    EXPECT_TRUE(WaitForCard(VpcdReaderName("QemSim", 1), false))
        << "the second slot listens on port + 1, empty";

    SCARDCONTEXT context = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context),
              SCARD_S_SUCCESS);
    SCARDHANDLE handle = 0;
    DWORD protocol = 0;
    ASSERT_EQ(SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &handle,
                           &protocol),
              SCARD_S_SUCCESS);
    // An ATR has at most 33 bytes, so 40 hold any.
    unsigned char atr[40];
    DWORD atrLength = sizeof atr, state = 0, proto = 0, nameLength = 0;
    ASSERT_EQ(SCardStatus(handle, nullptr, &nameLength, &state, &proto, atr, &atrLength),
              SCARD_S_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(atr), atrLength), engine.Atr());

    // P1 04 selects by application name and P2 0C asks for no data back, so success is the bare
    // status 90 00.
    EXPECT_EQ(Transmit(handle, Hex("00 A4 04 0C 06 D2 76 00 00 66 01")), Hex("90 00"));
    // Selecting a file identifier the profile lacks must give 6A 82, file not found: the answer
    // comes from the simulator's file system, not from a fixed reply.
    EXPECT_EQ(Transmit(handle, Hex("00 A4 02 0C 02 0B AD")), Hex("6A 82"));
    EXPECT_EQ(SCardDisconnect(handle, SCARD_UNPOWER_CARD), SCARD_S_SUCCESS);
    SCardReleaseContext(context);

    // The power-off can reach the simulator after SCardDisconnect has returned, so the log is
    // polled, up to 100 times 50 ms, about 5 seconds.
    auto log = engine.Log();
    for (int i = 0; i < 100 && log.back().command != "PowerOff"; ++i) {
      usleep(50000);
      log = engine.Log();
    }
    // How often the daemon powers up or resets the card is not part of the test, so those records
    // are dropped: PowerOn, Reset, Select, Select, PowerOff becomes Select, Select, PowerOff.
    std::vector<std::string> commands;
    for (const auto& record : log)
      if (record.command != "PowerOn" && record.command != "Reset")
        commands.push_back(record.command);
    std::string seen;
    for (const auto& record : log) seen += record.command + " ";
    // Asserted because the lines below index into the list; the message shows the unfiltered log.
    ASSERT_GE(commands.size(), 3u) << seen;
    EXPECT_EQ(commands[0], "Select");
    EXPECT_EQ(commands[1], "Select");
    EXPECT_EQ(commands.back(), "PowerOff") << "SCARD_UNPOWER_CARD reaches the card";

    card.Remove();
    EXPECT_TRUE(WaitForCard(reader, false));
  }
  // Signal 0 sends nothing and only asks whether the process exists. An exited child that nobody
  // has waited for still exists, so this also needs the daemon to have been reaped.
  EXPECT_NE(kill(pid, 0), 0) << "the daemon is gone";
}

// qemcardsim as its own process, commanded through a pipe.
class CardSimProgram {
 public:
  // Starts the program with its standard input and output on two pipes and its card removed, so a
  // test inserts the card when it is ready.
  explicit CardSimProgram(int port, const std::string& log) {
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // The child must not keep the parent's ends: holding the write end of its own input, it would
    // never see end of input and would not quit.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string portText = std::to_string(port);
    const char* argv[] = {QEM_CARDSIM_PATH, "--port",    portText.c_str(), "--log",
                          log.c_str(),      "--removed", nullptr};
    posix_spawn(&m_pid, QEM_CARDSIM_PATH, &actions, nullptr, const_cast<char* const*>(argv),
                environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; while it held output[1] itself, Line() would wait forever
    // after the program's death instead of seeing end of output.
    close(input[0]);
    close(output[1]);
    m_in = fdopen(input[1], "w");
    m_out = fdopen(output[0], "r");
  }
  // Gives the program up to 100 times 20 ms, about 2 seconds, to quit by itself. If the loop has
  // reaped it, the next waitpid fails with -1 and the kill is skipped. Its output is closed last,
  // so it can still write while quitting.
  ~CardSimProgram() {
    if (m_in) fclose(m_in);  // end of input quits
    int status = 0;
    for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(m_pid, &status, WNOHANG) == 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
    }
    if (m_out) fclose(m_out);
  }
  // Blocks until the program has written a line, which is returned with its newline; empty at end
  // of output.
  std::string Line() {
    char buffer[256];
    return fgets(buffer, sizeof buffer, m_out) ? std::string(buffer) : std::string();
  }
  // A stream on a pipe is buffered, so without the flush the program would not see the command and
  // Line() would wait forever. Reading one line per command keeps replies matched to commands.
  std::string Command(const char* command) {
    fprintf(m_in, "%s\n", command);
    fflush(m_in);
    return Line();
  }

 private:
  pid_t m_pid = -1;
  FILE* m_in = nullptr;
  FILE* m_out = nullptr;
};

TEST(PcscFixture, CardSimProgramInsertsAndRemovesOnCommand) {
  const int port = FreePortPair();
  PcscDaemon daemon({VpcdLine("QemSim", port)});
  const std::string log = std::string(std::getenv("QEM_TEST_TMP")) + "/cardsim.log";
  // The program serves port + 1, so its card appears in the reader's second slot, index 1 below.
  CardSimProgram program(port + 1, log);
  ASSERT_EQ(program.Line(), "ready\n");
  const std::string reader = VpcdReaderName("QemSim", 1);
  EXPECT_TRUE(WaitForCard(reader, false));
  ASSERT_EQ(program.Command("insert"), "ok\n");
  ASSERT_TRUE(WaitForCard(reader, true)) << daemon.Output();

  SCARDCONTEXT context = 0;
  ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
  SCARDHANDLE handle = 0;
  DWORD protocol = 0;
  ASSERT_EQ(SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &handle,
                         &protocol),
            SCARD_S_SUCCESS);
  EXPECT_EQ(Transmit(handle, Hex("00 A4 02 0C 02 2F 02")), Hex("90 00"));
  SCardDisconnect(handle, SCARD_LEAVE_CARD);
  SCardReleaseContext(context);

  ASSERT_EQ(program.Command("remove"), "ok\n");
  EXPECT_TRUE(WaitForCard(reader, false));
  // rfind from position 0 is a starts-with test: it gives 0 only when the reply begins with "error
  // ".
  EXPECT_EQ(program.Command("bogus").rfind("error ", 0), 0u);
  // Read while the program still runs, so the record has to be in the file before the program
  // quits.
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Select 00A4020C022F02 -> 9000"), std::string::npos) << text;
}

}  // namespace
