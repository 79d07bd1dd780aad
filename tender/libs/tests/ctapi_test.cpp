// pelmocard2's CT-API side in a private installation: copies of the test reader driver under the
// makers' file names beside a copy of the library, the card simulator behind each slot.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tender/libs/card/pelmo_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace fs = std::filesystem;

namespace {

// Exercises the card library through simulated readers, from listing terminals to PIN entry and
// signing. A test sets variables describing its readers and calls Install, which builds the folder
// and loads the library, then enables the interface and opens terminals by index. Fn looks up each
// library function by name, Info reads a terminal's description, and Logged searches the driver's
// log for a command. TearDown shuts the library down and clears the variables, since the
// environment is shared by the tests in the process.
class CtApi : public ::testing::Test {
 protected:
  // The library and the driver copies (file names) in a folder of their own.
  void Install(const std::vector<std::string>& drivers) {
    m_folder = qem::testing::TempPath("ctapi-install");
    // Clears what an earlier test left: copy_file refuses an existing target, an old driver would
    // add terminals, and an old log could satisfy Logged.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    fs::copy_file(PELMOCARD_PATH, fs::path(m_folder) / "pelmocard2.so");
    // The same driver binary is copied under each name, so the readers differ by file name and by
    // the variables set for them.
    for (const std::string& driver : drivers)
      fs::copy_file(CTAPI_DRIVER, fs::path(m_folder) / driver);
    m_log = (fs::path(m_folder) / "ctapi.log").string();
    setenv("QEM_CTAPI_LOG", m_log.c_str(), 1);
    setenv("QEM_CTAPI_PKI", qem::testing::PkiDir().c_str(), 1);
    m_library = dlopen((fs::path(m_folder) / "pelmocard2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_library, nullptr) << dlerror();
  }
  void TearDown() override {
    if (m_library) {
      // Has to run while the library is still mapped, hence before dlclose.
      Fn<decltype(Pelmo_exit)>("Pelmo_exit")();
      dlclose(m_library);
    }
    // Holds the names of the variables the tests and Install set. One left out here would carry
    // over into the next test.
    for (const char* name : {"QEM_CTAPI_LOG", "QEM_CTAPI_PKI", "QEM_CTAPI_PAD_PIN",
                             "QEM_CTAPI_CTORG323_SLOTS", "QEM_CTAPI_CTORG323_DATA",
                             "QEM_CTAPI_CTDEUTIN_DATA", "QEM_CTAPI_CTRSCT32_PORTS",
                             "QEM_CTAPI_CTRSCT32_DATA"})
      unsetenv(name);
  }
  // F is a function type taken from the header, while the address comes from dlsym; the name in
  // the type and the name in the string must agree.
  template <class F>
  F* Fn(const char* name) {
    return reinterpret_cast<F*>(dlsym(m_library, name));
  }
  PelmoTerminalInfo Info(PelmoHandle handle) {
    PelmoTerminalInfo info{};
    EXPECT_EQ(Fn<decltype(Pelmo_getTerminalInfo)>("Pelmo_getTerminalInfo")(handle, &info), 0);
    return info;
  }
  // The newline ties the match to the end of a log line, so a longer command that merely starts
  // with this text does not count.
  bool Logged(const std::string& line) {
    const std::string text = qem::testing::ReadFileOrEmpty(m_log);
    return text.find(line + "\n") != std::string::npos;
  }

  std::string m_folder, m_log;
  void* m_library = nullptr;
};

TEST_F(CtApi, TerminalsInDriverOrderWithTheirNames) {
  // Fifteen characters: five for the maker (DEUTI), five for the type (CM and blanks), five for
  // the version. V2.06, "V 3.2" and "V3.6 " come out as 2.06, 3.2 and 3.6, without the V or
  // blanks.
  setenv("QEM_CTAPI_CTDEUTIN_DATA", "DEUTICM   V2.06", 1);
  setenv("QEM_CTAPI_CTORG323_DATA", "DEORGMKT-5V 3.2", 1);
  setenv("QEM_CTAPI_CTORG323_SLOTS", "2", 1);
  setenv("QEM_CTAPI_CTRSCT32_PORTS", "50", 1);
  setenv("QEM_CTAPI_CTRSCT32_DATA", "DESCTCJACKV3.6 ", 1);  // the Reiner reader answers on its third port
  Install({"ctorg323.so", "ctrsct32.so", "ctdeutin.so", "ct32.so"});
  ASSERT_EQ(Fn<decltype(Pelmo_enableInterface)>("Pelmo_enableInterface")(0), 0);
  ASSERT_EQ(Fn<decltype(Pelmo_getTerminalNumber)>("Pelmo_getTerminalNumber")(), 4)
      << "no KOBIL terminal: the file does not name KOBIL Systems GmbH as its maker";
  struct Expected {
    const char* manufacturer;
    const char* type;
    const char* version;
    // The order is Omnikey, Reiner, ORGA whatever the order of the names given to Install, and the
    // two ORGA slots count as two terminals: 1 + 1 + 2 = 4.
    int pinPad;
  } expected[] = {
      {"Omnikey", "CardMan", "Software Version 2.06", 0},
      {"Reiner SCT", "cyberJack", "Software Version 3.6", 1},
      {"ORGA Kartenterminal", "MKT-5000 Slot 1", "Software Version 3.2", 1},
      {"ORGA Kartenterminal", "MKT-5000 Slot 2", "Software Version 3.2", 1},
  };
  auto open = Fn<decltype(Pelmo_openTerminal)>("Pelmo_openTerminal");
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const PelmoHandle handle = open(i);
    ASSERT_NE(handle, 0);
    const PelmoTerminalInfo info = Info(handle);
    EXPECT_EQ(info.interfaceKind, 1);
    EXPECT_STREQ(info.manufacturerName, expected[i].manufacturer);
    EXPECT_STREQ(info.terminalTypeName, expected[i].type);
    EXPECT_STREQ(info.softwareVersionName, expected[i].version);
    EXPECT_EQ(info.pinPad, expected[i].pinPad);
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.cardInfo + 64)), "SignTrust")
        << "a TCOS card with the SignTrust issuer in every slot";
  }
}

TEST_F(CtApi, PinPadGetsThePerformVerificationCommand) {
  setenv("QEM_CTAPI_CTORG323_SLOTS", "2", 1);
  setenv("QEM_CTAPI_CTORG323_DATA", "DEORGMKT-5V 3.2", 1);
  Install({"ctrsct32.so", "ctdeutin.so", "ctorg323.so"});
  ASSERT_EQ(Fn<decltype(Pelmo_enableInterface)>("Pelmo_enableInterface")(0), 0);
  ASSERT_EQ(Fn<decltype(Pelmo_getTerminalNumber)>("Pelmo_getTerminalNumber")(), 4);
  auto open = Fn<decltype(Pelmo_openTerminal)>("Pelmo_openTerminal");
  auto verify = Fn<decltype(Pelmo_verifyPin)>("Pelmo_verifyPin");
  // Indexes 2 and 3 are the two slots of the ORGA reader, so 3 is its second slot.
  const PelmoHandle omnikey = open(0), reiner = open(1), second = open(3);

  // A null PIN asks for entry at the reader, which needs a PIN pad.
  EXPECT_EQ(verify(omnikey, nullptr, 0), static_cast<int32_t>(0x20000004))
      << "the Omnikey reader has no PIN pad";
  setenv("QEM_CTAPI_PAD_PIN", "123456", 1);
  EXPECT_EQ(verify(reiner, nullptr, 0), 0);
  // 20 18 01 00 with 8 octets of data: tag 52, length 6, two octets and then the card's own VERIFY
  // command 00 20 00 81. The third octet is the slot, 01 here and 02 for the second slot below.
  EXPECT_TRUE(Logged("CT 20180100085206010600200081"));
  setenv("QEM_CTAPI_PAD_PIN", "111111", 1);
  // The card's status word is added to 0x40000000; 63C2 means a wrong PIN with two tries left.
  EXPECT_EQ(verify(reiner, nullptr, 0), static_cast<int32_t>(0x40000000 + 0x63C2));

  setenv("QEM_CTAPI_PAD_PIN", "123456", 1);
  EXPECT_EQ(verify(second, nullptr, 0), 0);
  EXPECT_TRUE(Logged("CT 20180200085206010600200081")) << "the second slot's number";
}

TEST_F(CtApi, SignsThroughTheReaderDriver) {
  Install({"ctrsct32.so"});
  ASSERT_EQ(Fn<decltype(Pelmo_enableInterface)>("Pelmo_enableInterface")(0), 0);
  const PelmoHandle handle = Fn<decltype(Pelmo_openTerminal)>("Pelmo_openTerminal")(0);
  ASSERT_NE(handle, 0);
  const std::string data = qem::testing::TempPath("ct.txt"), hash = qem::testing::TempPath("ct.sha256");
  qem::testing::WriteWholeFile(data, std::string("bid over CT-API"));
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "dgst", "-sha256", "-binary", "-out", hash, data}).exitCode, 0);
  // The DigestInfo header for SHA-256. These 19 octets and the 32 of the digest make 51, which is
  // the outer header of 2 and its length 31 hex, 49.
  std::vector<unsigned char> info = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                     0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  const auto digest = qem::testing::ReadWholeFileBytes(hash);
  info.insert(info.end(), digest.begin(), digest.end());
  std::string signature;
  // The plus sign turns the lambda into a plain function pointer, which it can be because it
  // captures nothing.
  const void* const table[] = {reinterpret_cast<const void*>(
      +[](void* context, const char* bytes, int length) {
        static_cast<std::string*>(context)->append(bytes, static_cast<std::size_t>(length));
      })};
  ASSERT_EQ(Fn<decltype(Pelmo_signData)>("Pelmo_signData")(
                handle, "123456", PelmoBuffer_C{info.data(), static_cast<uint32_t>(info.size())},
                PelmoOutput_C{&signature, table}),
            0);
  const std::string in = qem::testing::TempPath("ct.in"), sig = qem::testing::TempPath("ct.sig");
  qem::testing::WriteWholeFile(in, info);
  qem::testing::WriteWholeFile(sig, signature);
  // Given no digest option, pkeyutl compares the DigestInfo itself with what the signature holds,
  // so success shows that the key behind erika.pem signed exactly these octets.
  EXPECT_EQ(qem::testing::RunCommand({"openssl", "pkeyutl", "-verify", "-in", in, "-sigfile", sig,
                                      "-certin", "-inkey", qem::testing::PkiFile("erika.pem")})
                .exitCode,
            0);
}

}  // namespace
