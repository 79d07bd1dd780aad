// The APDU road: token interface, token entry, the libpcsclite test module, pcscd, vpcd and the
// card simulator; the reader lock across processes; the card data of the base profile.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "core/base/log.h"
#include "core/config/module.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_applications.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_list.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/host/host_card_module.h"
#include "kernel/host/host_token_module.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "platform/os/sync.h"
#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace kernel_test;
using qem::cardsim::CardEngine;
using qem::testing::Hex;
namespace fs = std::filesystem;

std::string Base64(const std::string& bytes) {
  CqemString in = qem::testing::Bytes(bytes), out;
  EXPECT_EQ(out.Base64Encode(in), 1u);
  return qem::testing::ToStd(out);
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The caller owns the string and frees it with VariantClear. Widening goes byte by byte, which is
// right for the ASCII, Base64 and hex text used here.
VARIANT Bstr(const std::string& text) {
  VARIANT v;
  v.vt = VT_BSTR;
  const std::u16string wide(text.begin(), text.end());
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

std::vector<qem::cardsim::ApduRecord> Commands(const CardEngine& engine, const char* command) {
  std::vector<qem::cardsim::ApduRecord> found;
  for (const auto& record : engine.Log())
    if (record.command == command) found.push_back(record);
  return found;
}

// One reader of a private pcscd with the base card inserted, served by the test token module.
class CardRoad : public ::testing::Test {
 protected:
  // The order matters: vpcd listens on the port inside pcscd and the simulated card connects to
  // it, so the daemon has to run before Insert. Only once the reader reports the card does the
  // module get its reader job.
  void SetUp() override {
    m_port = qem::testing::FreePortPair();
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::VpcdLine("QemSim", m_port)});
    m_card = std::make_unique<qem::cardsim::VpcdCard>(m_engine, m_port);
    m_card->Insert();
    m_reader = qem::testing::VpcdReaderName("QemSim", 0);
    ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();

    m_logFile = (fs::path(std::getenv("QEM_TEST_TMP")) / "kernel.log").string();
    CqemKernelLog().SetFileName(m_logFile.c_str());
    // The status is compared as a signed value: an error such as 0xE100FFF5 is negative as a LONG
    // and fails the check, and so does zero.
    ASSERT_GT(static_cast<LONG>(m_module.Load((std::string(QEM_KERNEL_FIXTURES) + "/qem0test.so").c_str())), 0);
    VARIANT name = Bstr(m_reader);
    LONG job = 0, result = 0;
    m_module.SetJob(name, 0, &job, &result);
    VariantClear(&name);
    ASSERT_EQ(result, kOk);

    // The entry is wired by hand: it borrows the fixture's module by pointer and carries the job
    // that the module opened for this reader name.
    m_entry = std::make_shared<CqemTokenEntry>();
    m_entry->m_pTokenModule = &m_module;
    m_entry->m_lReaderJob = job;
    m_entry->m_strReaderName.SetText(m_reader.c_str());
    m_entry->m_lTokenKind = kQemTokenKindReader;
    m_entry->m_dwOsClass = 500;
    ASSERT_EQ(CqemKernelTokenList().Add(m_entry), QEM_S_OK);
  }
  // Takes down in reverse. The list and m_entry share the token entry, and both must let go before
  // the module it points to is unloaded; the card leaves before the daemon it is connected to.
  void TearDown() override {
    CqemKernelTokenList().Clear();
    m_entry.reset();
    static_cast<void>(m_module.Unload());
    CqemKernelLog().SetFileName(nullptr);
    m_card.reset();
    m_daemon.reset();
  }

  // SetData 0x4201 through the token interface: the value at plResult.
  LONG SendThroughInterface(const std::string& apdu, LONG flags = kHostCall, LONG token = -1) {
    VARIANT value = Bstr(Base64(apdu));
    // A start value that is no expected answer, so a call that leaves the result untouched shows
    // up in the comparison.
    LONG result = 0x5A5A;
    m_tokenInterface.SetData(0x4201, I4(token == -1 ? static_cast<LONG>(m_entry->Token()) : token),
                             value, flags, &result);
    VariantClear(&value);
    return result;
  }
  std::string KernelLog() const {
    std::ifstream in(m_logFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  int m_port = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  CardEngine m_engine{qem::cardsim::BaseProfile(qem::testing::PkiDir())};
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  std::string m_reader, m_logFile;
  CqemModule m_module;
  std::shared_ptr<CqemTokenEntry> m_entry;
  CqemHostTokenModule m_tokenInterface;
};

TEST_F(CardRoad, ApduReachesTheSimulatorAndItsResponseIsFetchedOnce) {
  // Taking the lock also brings up the card session: the ATR is filled in and the session is
  // shared afterwards. The APDUs that follow depend on that.
  ASSERT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*m_entry, 2)), 0);
  EXPECT_EQ(qem::testing::ToStd(m_entry->m_strAtr), m_engine.Atr());
  EXPECT_EQ(m_entry->m_lSessionState, kQemSessionShared);

  // SELECT for file 0BAD, which the card does not have. In ISO 7816 the status 6A82 means file not
  // found, and it comes back as the call's result.
  EXPECT_EQ(SendThroughInterface(Hex("00 A4 02 0C 02 0B AD")), 0x6A82)
      << "the status word, not a transport error";
  VARIANT response = Empty();
  LONG result = 0;
  EXPECT_EQ(m_tokenInterface.GetData(0x4204, I4(static_cast<LONG>(m_entry->Token())), kHostCall,
                                     &response, &result),
            0u);
  EXPECT_EQ(result, kOk);
  ASSERT_EQ(response.vt, VT_BSTR);
  // The two status bytes 6A 82 are the whole response; in Base64 they read aoI=, as the values 26,
  // 40 and 8 are the letters a, o and I.
  EXPECT_EQ(std::u16string(response.bstrVal), u"aoI=");
  VariantClear(&response);
  // A marker of another type: if GetData wrote or cleared the VARIANT, its type would no longer be
  // VT_I4.
  response = I4(77);
  m_tokenInterface.GetData(0x4204, I4(static_cast<LONG>(m_entry->Token())), kHostCall, &response,
                           &result);
  EXPECT_EQ(result, 0) << "a response is fetched once";
  EXPECT_EQ(response.vt, VT_I4) << "and the VARIANT is left alone";

  EXPECT_EQ(SendThroughInterface(Hex("00 A4 02 0C 02 2F 02"), kHostCall, m_entry->m_lIndex),
            kBadHandle)
      << "a reader index is no token";
  EXPECT_EQ(SendThroughInterface(Hex("00 A4 02 0C 02 2F 02"), 0), kBadHandle)
      << "no module call without 0x40000000";
  // Three SELECTs were tried and one is in the card's log, so the token and the flag are checked
  // before anything is transmitted.
  EXPECT_EQ(Commands(m_engine, "Select").size(), 1u) << "refused calls send nothing";
  EXPECT_EQ(CqemReaderMutex::Release(*m_entry, 2), QEM_S_OK);
}

TEST_F(CardRoad, TokenRecordQueriesAnswerReadOnly) {
  const LONG token = static_cast<LONG>(m_entry->Token());
  const auto ask = [&](DWORD id, LONG flags, VARIANT& value) {
    LONG result = 0x5A5A;
    // Cleared before each query, so VT_EMPTY afterwards shows that the call supplied nothing. The
    // return value has to be 0 even for a refused query; the outcome is in the result.
    VariantClear(&value);
    EXPECT_EQ(m_tokenInterface.GetData(static_cast<LONG>(id), I4(token), flags, &value, &result),
              0u);
    return result;
  };
  const auto text = [](const VARIANT& v) {
    return v.vt == VT_BSTR ? std::u16string(v.bstrVal) : u"<not text>";
  };
  VARIANT value = Empty();
  EXPECT_EQ(ask(0xF0040001u, kHostCall, value), kOk);
  EXPECT_EQ(text(value), std::u16string(m_reader.begin(), m_reader.end()));
  // Not in the kernel's module list: the module's own answer.
  EXPECT_EQ(ask(0xF0040002u, kHostCall, value), kOk);
  EXPECT_EQ(text(value), u"qem0test");
  // A module without a connection handle to give, and a card entry without a "CAN;" item.
  EXPECT_EQ(ask(0xF0040003u, kHostCall, value), 0);
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(ask(0xF0040004u, kHostCall, value), 0);
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(ask(0xF0040001u, 0, value), kBadHandle) << "a module's call only";
  EXPECT_EQ(value.vt, VT_EMPTY);
  m_entry->m_strReaderName.Free();
  EXPECT_EQ(ask(0xF0040001u, kHostCall, value), 0) << "no name: no answer";
  VariantClear(&value);
}

TEST_F(CardRoad, BinaryLoopsUseTheirChunksAndPinsStayOutOfTheLog) {
  ASSERT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*m_entry, 2)), 0);
  ASSERT_EQ(SendThroughInterface(Hex("00 A4 02 0C 02 03 00")), 0x9000);
  CqemString data;
  // The file holds 300 bytes and is read 125 at a time, at offsets 0, 125 and 250. The last read
  // brings the remaining 50 bytes and ends the loop without a further request.
  ASSERT_EQ(m_entry->ReadBinary(data), QEM_S_OK);
  EXPECT_EQ(data.GetLength(), 300u);
  std::vector<unsigned> offsets;
  for (const auto& r : Commands(m_engine, "ReadBinary")) offsets.push_back(r.offset);
  EXPECT_EQ(offsets, (std::vector<unsigned>{0, 125, 250}));

  std::string written(300, '\x5C');
  // Writing uses a chunk of 127: 127 + 127 + 46 = 300. The file's content is compared as well,
  // since right lengths alone would not show a wrong offset.
  ASSERT_EQ(m_entry->UpdateBinary(qem::testing::Bytes(written), 0), QEM_S_OK);
  std::vector<unsigned> chunks;
  for (const auto& r : Commands(m_engine, "UpdateBinary")) chunks.push_back(r.length);
  EXPECT_EQ(chunks, (std::vector<unsigned>{127, 127, 46}));
  EXPECT_EQ(m_engine.FileData({qem::cardsim::kFile300}), written);

  m_engine.ClearLog();
  ASSERT_EQ(SendThroughInterface(Hex("00 A4 02 0C 02 05 04")), 0x9000);
  // The length comes from the object itself: 30 82 01 F4 announces 0x01F4 = 500 content bytes, 504
  // with the header. After the 4 header bytes the object is read from its start, 4 x 125 + 4 =
  // 504.
  ASSERT_EQ(m_entry->ReadDerObject(data, 0), QEM_S_OK);
  EXPECT_EQ(data.GetLength(), 504u);
  EXPECT_EQ(qem::testing::ToStd(data).substr(0, 4), Hex("30 82 01 F4"));
  std::vector<unsigned> reads;
  for (const auto& r : Commands(m_engine, "ReadBinary")) reads.push_back(r.length);
  EXPECT_EQ(reads, (std::vector<unsigned>{4, 125, 125, 125, 125, 4}));

  // A fresh log file: the counting bytes of EF 0300 hold "123456" as well.
  m_logFile += ".pin";
  CqemKernelLog().SetFileName(m_logFile.c_str());
  // VERIFY with six PIN digits, then CHANGE REFERENCE DATA with the old and the new PIN, twelve
  // bytes. Both carry PINs in their data field, which the log must not show.
  EXPECT_EQ(SendThroughInterface(Hex("00 20 00 81 06 31 32 33 34 35 36")), 0x9000);
  EXPECT_EQ(SendThroughInterface(Hex("00 24 00 81 0C 31 32 33 34 35 36 36 35 34 33 32 31")),
            0x9000);
  EXPECT_EQ(CqemReaderMutex::Release(*m_entry, 2), QEM_S_OK);
  const std::string log = KernelLog();
  // The log keeps the header and length of the command, 0020008106, and masks the data. The two
  // checks below look for the old PIN 123456 and the new PIN 654321 as hex text.
  EXPECT_NE(log.find("   Tx 0020008106**"), std::string::npos) << log;
  EXPECT_EQ(log.find("313233343536"), std::string::npos) << "no PIN digit in the kernel log";
  EXPECT_EQ(log.find("363534333231"), std::string::npos);
}

// Holds "SEM_Mutex_<reader>" in a child process until it is told to let go or is killed.
class MutexHolder {
 public:
  // Two pipes link the processes: the child reports on ready once it owns the mutex, and waits on
  // go for the word to release it. The constructor returns after the report, so the mutex is taken
  // by then.
  explicit MutexHolder(const std::string& name) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
    m_pid = fork();
    if (m_pid == 0) {
      const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
      WaitForSingleObject(mutex, INFINITE);
      char byte = 1;
      static_cast<void>(write(ready[1], &byte, 1));
      // The child inherits the write end of go as well, so closing it in the parent does not wake
      // this read; it takes a byte from LetGo, or a kill.
      static_cast<void>(read(go[0], &byte, 1));
      ReleaseMutex(mutex);
      _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read below return at
    // once instead of blocking for good.
    close(ready[1]);
    close(go[0]);
    m_go = go[1];
    char byte = 0;
    static_cast<void>(read(ready[0], &byte, 1));
    close(ready[0]);
  }
  void LetGo() {
    char byte = 1;
    static_cast<void>(write(m_go, &byte, 1));
  }
  // The child dies while owning the mutex, which leaves it abandoned. Waiting for it makes sure
  // that it is gone when the test goes on.
  void Kill() {
    kill(m_pid, SIGKILL);
    Reap();
  }
  // Blocks until the child has ended, so call it after LetGo or Kill. Resetting the pid keeps the
  // destructor from signalling a number the system may have given to another process.
  void Reap() {
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  ~MutexHolder() {
    if (m_pid > 0) Kill();
    close(m_go);
  }

 private:
  pid_t m_pid = -1;
  int m_go = -1;
};

TEST_F(CardRoad, ReaderLockWaitsForOtherProcessesAndNests) {
  const std::string name = "SEM_Mutex_" + m_reader;
  {
    MutexHolder holder(name);
    // The holder lets go after 700 ms. The clock starts a little after this thread does, so the
    // check asks for 600 ms.
    std::thread letGo([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      holder.LetGo();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*m_entry, 2)), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600))
        << "waited for the holder";
    letGo.join();
    holder.Reap();
    // The same process gets a second level without waiting; the count goes to 2, and the first
    // release takes away a level but keeps the lock object.
    EXPECT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*m_entry, 2)), 0) << "nested";
    EXPECT_EQ(m_entry->m_dwLockCount, 2u);
    EXPECT_EQ(CqemReaderMutex::Release(*m_entry, 0), QEM_S_OK);
    EXPECT_TRUE(m_entry->m_pReaderLock) << "one level left";
    // The last level goes back with 0x80000002, after which the lock object is gone and the
    // session counts as powered off.
    EXPECT_EQ(CqemReaderMutex::Release(*m_entry, 0x80000002u), QEM_S_OK);
    EXPECT_FALSE(m_entry->m_pReaderLock);
    EXPECT_EQ(m_entry->m_lSessionState, kQemSessionPoweredOff);
  }
  {
    MutexHolder holder(name);
    // A handle of our own keeps the object alive past its holder, as the kernel's would.
    const HANDLE kept = CreateMutexA(nullptr, FALSE, name.c_str());
    holder.Kill();
    EXPECT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*m_entry, 2)), 0);
    EXPECT_NE(KernelLog().find("abandoned mutex owned for: " + m_reader), std::string::npos)
        << "abandoned is taken";
    EXPECT_EQ(CqemReaderMutex::Release(*m_entry, 2), QEM_S_OK);
    CloseHandle(kept);
  }
  {
    MutexHolder holder(name);
    m_engine.ClearLog();
    const auto start = std::chrono::steady_clock::now();
    // The holder lives and does not let go, so the attempt runs into its time limit, at least 5.9
    // seconds here. It must leave no lock object and a count of 0, as no level was gained that a
    // Release could give back.
    EXPECT_EQ(CqemReaderMutex::Acquire(*m_entry, 2), kQemReaderLockTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5900));
    EXPECT_FALSE(m_entry->m_pReaderLock);
    EXPECT_EQ(m_entry->m_dwLockCount, 0u);
    holder.LetGo();
    holder.Reap();
    // Leaves time for a late command to arrive. Log entries without an APDU are accepted; any
    // command bytes would mean that the card was addressed without the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& record : m_engine.Log())
      EXPECT_TRUE(record.apdu.empty()) << "nothing sent: " << record.command;
  }
}

namespace {

// Whether another process takes the named mutex at once.
bool OtherProcessTakesAtOnce(const std::string& name) {
  const pid_t child = fork();
  if (child == 0) {
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    // A zero timeout makes this a try without waiting. Only WAIT_OBJECT_0 counts, so an abandoned
    // mutex, which gives WAIT_ABANDONED, is reported as not taken.
    _exit(mutex && WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A Windows mutex belongs to the thread that took it, and another thread cannot release it. The
// reader lock counts its levels on the entry, so the last level may come back from a different
// thread than the first.
TEST_F(CardRoad, ReaderLockGivenBackOnAnotherThreadIsFreeForOthers) {
  // The first level on this thread (which lives on), a nested one on a job's thread, and the
  // last level given back there: the mutex must be free, not owned by this thread for good.
  ASSERT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*m_entry, 2)), 0);
  std::thread job([&] {
    EXPECT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*m_entry, 2)), 0);
    EXPECT_EQ(m_entry->m_dwLockCount, 2u);
  });
  job.join();
  EXPECT_FALSE(OtherProcessTakesAtOnce("SEM_Mutex_" + m_reader)) << "held while levels are out";
  EXPECT_EQ(CqemReaderMutex::Release(*m_entry, 0), QEM_S_OK);
  std::thread last([&] { EXPECT_EQ(CqemReaderMutex::Release(*m_entry, 0), QEM_S_OK); });
  last.join();
  EXPECT_FALSE(m_entry->m_pReaderLock);
  EXPECT_TRUE(OtherProcessTakesAtOnce("SEM_Mutex_" + m_reader));
}

TEST_F(CardRoad, BaseProfileCardData) {
  auto card = std::make_shared<CqemCardEntry>();
  card->m_pTokenEntry = m_entry;
  ASSERT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*m_entry, 2)), 0);
  // Both applications are read through the entry, so the lock is held around them. It is released
  // before the checks, which work on the data copied into the card entry.
  EXPECT_EQ(CqemSigGApplication::Read(*card, *m_entry), QEM_S_OK);
  EXPECT_EQ(CqemP15Application::Read(*card, *m_entry), QEM_S_OK);
  EXPECT_EQ(CqemReaderMutex::Release(*m_entry, 0x80000002u), QEM_S_OK);

  ASSERT_EQ(card->m_sigg.m_pins.GetCount(), 2u) << "one record per key byte";
  EXPECT_EQ(qem::testing::ToStd(card->m_sigg.m_pins.GetAt(0)->m_label), "SigG-PIN ");
  EXPECT_EQ(card->m_sigg.m_pins.GetAt(0)->m_lPinType, 5);
  EXPECT_EQ(qem::testing::ToStd(card->m_sigg.m_pins.GetAt(1)->m_label), "globale PIN ");
  ASSERT_EQ(card->m_sigg.m_certificates.GetCount(), 1u);
  const auto erika = qem::testing::ReadPkiFile(qem::testing::kSignerCertDer);
  EXPECT_EQ(qem::testing::ToStd(card->m_sigg.m_certificates.GetAt(0)->m_certificate.m_der),
            std::string(erika.begin(), erika.end()));
  // The command header for VERIFY with PIN reference 81, the same one the PIN test above sends.
  EXPECT_EQ(qem::testing::ToStd(card->m_sigg.m_strVerifyText), Hex("00 20 00 81"));

  ASSERT_EQ(card->m_p15.m_certificates.GetCount(), 1u)
      << "the wrapped CDF's Path with an index and no length is refused";
  const auto max = qem::testing::ReadPkiFile(qem::testing::kRevokedSignerCertDer);
  EXPECT_EQ(qem::testing::ToStd(card->m_p15.m_certificates.GetAt(0)->m_certificate.m_der),
            std::string(max.begin(), max.end()));
  EXPECT_EQ(card->m_p15.m_privateKeys.GetCount(), 1u);
  ASSERT_EQ(card->m_p15.m_authObjects.GetCount(), 1u);
  EXPECT_EQ(card->m_p15.m_authObjects.GetAt(0)->m_lStoredLength, 8);
  // The stored label keeps its padding; the card interface cuts it off when item 0xF00F0010 is
  // asked for.
  EXPECT_EQ(qem::testing::ToStd(card->m_p15.m_strLabel), "Quillbox Test Card   ");
}

TEST_F(CardRoad, CertificatesGoToSafeFilesAndCardDataJobsAnswer) {
  auto card = std::make_shared<CqemCardEntry>();
  card->m_pTokenEntry = m_entry;
  card->m_strDataFolder.SetText((std::string(std::getenv("QEM_TEST_TMP")) + "/data/").c_str());
  fs::create_directories(card->m_strDataFolder.GetText());
  card->m_strCardName.SetText(
      "../8949000000000000012345");  // a module's name must not leave SmartCards
  // AddCard comes before the jobs because they name the card by its token, which is looked up in
  // the layer's list.
  ASSERT_EQ(CqemKernelCardLayer().AddCard(card), QEM_S_OK);
  ASSERT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*m_entry, 2)), 0);
  ASSERT_EQ(CqemP15Application::Read(*card, *m_entry), QEM_S_OK);
  card->m_dwFlags |= 2;
  EXPECT_EQ(CqemReaderMutex::Release(*m_entry, 0), QEM_S_OK);

  // The card interface: a 0x4210 registration writes SmartCards/<card>/SIGG_C000.cer.
  CqemHostCardModule cards;
  const auto erika = qem::testing::ReadPkiFile(qem::testing::kSignerCertDer);
  const std::string erikaDer(erika.begin(), erika.end());
  LONG job = 0, result = 0;
  cards.SetJob(I4(0x4210), 0, &job, &result);
  ASSERT_EQ(result, kOk);
  // A select path is a list of SELECT commands joined by semicolons: here the application by its
  // identifier, then file C000 in it. The name SIGG_C000.cer follows from this path.
  VARIANT path = Bstr("00A4040C06D27600006601;00A4020C02C000"), image = Bstr(Base64(erikaDer));
  cards.SetData(job, I4(0x80001380), path, 0, &result);
  EXPECT_EQ(result, kOk);
  cards.SetData(job, I4(0x80001320), image, 0, &result);
  EXPECT_GT(result, 0) << "the decode result";
  cards.SetData(job, I4(0xF0020004), I4(static_cast<LONG>(card->Token())), 0, &result);
  EXPECT_EQ(result, kOk);
  cards.DoJob(job, Empty(), 0, &result);
  EXPECT_EQ(result, kOk);
  cards.CloseJob(job, 0, &result);
  VariantClear(&path);
  VariantClear(&image);
  // The slash in the card name became an underscore, so the two dots are part of a plain folder
  // name and the file stays below SmartCards.
  const fs::path file = fs::path(card->m_strDataFolder.GetText()) / "SmartCards" /
                        ".._8949000000000000012345" / "SIGG_C000.cer";
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), erikaDer) << file;

  // Certificates without a select path (a soft token's chain) get names of their own: never the
  // bare ".cer", never one for both.
  for (const auto name : {qem::testing::kRootRsaCertDer, qem::testing::kIntermediateCertDer}) {
    const auto der = qem::testing::ReadPkiFile(name);
    LONG unselected = 0;
    cards.SetJob(I4(0x4210), 0, &unselected, &result);
    VARIANT bytes = Bstr(Base64(std::string(der.begin(), der.end())));
    cards.SetData(unselected, I4(0x80001320), bytes, 0, &result);
    cards.SetData(unselected, I4(0xF0020004), I4(static_cast<LONG>(card->Token())), 0, &result);
    cards.DoJob(unselected, Empty(), 0, &result);
    EXPECT_EQ(result, kOk) << name;
    cards.CloseJob(unselected, 0, &result);
    VariantClear(&bytes);
  }
  std::set<std::string> named;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) named.insert(entry.path().filename().string());
  EXPECT_EQ(named.count(".cer"), 0u);
  EXPECT_EQ(named.size(), 3u) << "SIGG_C000.cer and one file for each certificate without a path";

  m_engine.ClearLog();
  CqemCardKeyEntry* key = nullptr;
  // The path equals the one registered through the job, so the entry made then is returned and no
  // command goes out.
  EXPECT_EQ(card->ReadCardCertificate("00A4040C06D27600006601;00A4020C02C000", &key), QEM_S_OK);
  ASSERT_TRUE(key);
  EXPECT_TRUE(m_engine.Log().empty()) << "a registered key is not read again";
  EXPECT_EQ(card->ReadCardCertificate("00A4040C06D27600006601;00A4020C02C000", &key), QEM_S_OK);
  EXPECT_TRUE(m_engine.Log().empty());

  // A 0x4311 job on the PKCS#15 data: iD, path "+index#length", the certificate.
  cards.SetJob(I4(0x4311), static_cast<LONG>(card->Token()), &job, &result);
  ASSERT_EQ(result, kOk);
  cards.SetData(job, I4(static_cast<LONG>(0xF00F0020u)), I4(0), 0, &result);
  EXPECT_EQ(result, kOk);
  const auto max = qem::testing::ReadPkiFile(qem::testing::kRevokedSignerCertDer);
  // The path joins the file identifiers 3F00, 5015 and 4401; behind them stand index 0 and the
  // size of the certificate in bytes, which is why the expected text is built from the file read
  // above.
  const struct {
    DWORD id;
    std::u16string expected;
  } kAnswers[] = {
      {0xF00F0100u, u"45"},
      {0xF00F0120u, Wide("3F0050154401+0#" + std::to_string(max.size()))},
      {0xF00F0140u, Wide(Base64(std::string(max.begin(), max.end())))},
  };
  for (const auto& c : kAnswers) {
    VARIANT answer = Empty();
    cards.GetData(job, I4(static_cast<LONG>(c.id)), 0, &answer, &result);
    EXPECT_EQ(result, kOk);
    ASSERT_EQ(answer.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(answer.bstrVal), c.expected) << std::hex << c.id;
    VariantClear(&answer);
  }
  cards.CloseJob(job, 0, &result);
  EXPECT_EQ(result, kOk);
  cards.CloseJob(job, 0, &result);
  EXPECT_EQ(result, kBadHandle);
  VARIANT label = Empty();
  // Without a job the item id goes in the first argument and the card's token in the second.
  cards.GetData(static_cast<LONG>(0xF00F0010u), I4(static_cast<LONG>(card->Token())), kHostCall,
                &label, &result);
  ASSERT_EQ(label.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(label.bstrVal), u"Quillbox Test Card") << "trailing blanks removed";
  VariantClear(&label);
  cards.GetData(static_cast<LONG>(0x80001230u), I4(12345), kHostCall, &label, &result);
  EXPECT_EQ(result, kBadHandle) << "a card that is not in the card list";
  // TearDown of this fixture empties the token list but not the card layer. A card left there
  // would keep the token entry alive after its module is unloaded.
  CqemKernelCardLayer().Clear();
}

TEST_F(CardRoad, CertificateTokenJobLooksThePathUpOnTheCardEntry) {
  auto card = std::make_shared<CqemCardEntry>();
  card->m_pTokenEntry = m_entry;
  card->m_strDataFolder.SetText((std::string(std::getenv("QEM_TEST_TMP")) + "/lookup/").c_str());
  fs::create_directories(card->m_strDataFolder.GetText());
  card->m_strCardName.SetText("89490000000000000123");
  card->m_strAtrText.SetText("3B");
  ASSERT_EQ(CqemKernelCardLayer().AddCard(card), QEM_S_OK);
  const LONG cardHandle = static_cast<LONG>(card->Token());
  const auto erika = qem::testing::ReadPkiFile(qem::testing::kSignerCertDer);
  const std::string erikaDer(erika.begin(), erika.end());
  const std::string sigg = "00A4040C06D27600006601;00A4020C02C000";
  CqemHostCardModule cards;

  // One lookup job: the path, then values on the found entry; what it answers.
  const auto lookup = [&](LONG on, const std::string& path, LONG& found, LONG& done,
                          std::string& certificate) {
    LONG job = 0, result = 0;
    cards.SetJob(I4(static_cast<LONG>(kQemCardJobCertificateToken)), on, &job, &result);
    if (result != kOk) return result;
    VARIANT text = Bstr(path);
    // Setting the path is the lookup itself: its result tells whether an entry was found or read,
    // and the later items work on that entry.
    cards.SetData(job, I4(static_cast<LONG>(kQemKeyCertFileItem)), text, 0, &found);
    VariantClear(&text);
    // This result is not looked at, since for a file the card lacks there is no entry to take the
    // value.
    cards.SetData(job, I4(static_cast<LONG>(kQemKeyKindItem)), I4(2), 0, &result);
    VARIANT answer = Empty();
    cards.GetData(job, I4(static_cast<LONG>(QEMJOB_NP_TOKEN_CERTIFICATE)), 0, &answer, &result);
    certificate.clear();
    if (answer.vt == VT_BSTR) {
      const std::u16string wide(answer.bstrVal);
      certificate.assign(wide.begin(), wide.end());
    }
    VariantClear(&answer);
    cards.DoJob(job, Empty(), 0, &done);
    cards.CloseJob(job, 0, &result);
    return result;
  };

  LONG found = 0, done = 0;
  std::string certificate;
  m_engine.ClearLog();
  ASSERT_EQ(lookup(cardHandle, sigg, found, done, certificate), kOk);
  EXPECT_EQ(found, kOk);
  EXPECT_EQ(done, kOk);
  EXPECT_EQ(certificate, Base64(erikaDer));
  EXPECT_FALSE(m_engine.Log().empty()) << "read from the card";
  ASSERT_EQ(card->m_keys.GetCount(), 1u);
  const CqemCardKeyEntry& key = *card->m_keys.GetAt(0);
  EXPECT_EQ(key.m_lKeyKind, 2) << "the value was set on the card's entry";
  // The container name is put together from the ATR text, the card name and the select path,
  // joined by semicolons.
  EXPECT_EQ(qem::testing::ToStd(key.m_strContainerName), "3B;89490000000000000123;" + sigg);
  const fs::path cached = fs::path(card->m_strDataFolder.GetText()) / "SmartCards" /
                          "89490000000000000123" / "SIGG_C000.cer";
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(cached), erikaDer);

  // The second offer finds the entry: no APDU, no second token.
  m_engine.ClearLog();
  ASSERT_EQ(lookup(cardHandle, sigg, found, done, certificate), kOk);
  EXPECT_EQ(found, kOk);
  EXPECT_TRUE(m_engine.Log().empty());
  EXPECT_EQ(card->m_keys.GetCount(), 1u);

  // A file the card lacks: no entry, DoJob 0, no certificate.
  ASSERT_EQ(lookup(cardHandle, "00A4040C06D27600006601;00A4020C02C00F", found, done, certificate),
            kOk);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(certificate.empty());
  EXPECT_EQ(card->m_keys.GetCount(), 1u);

  // Cache bit 0: a card known from its file answers without an APDU.
  auto again = std::make_shared<CqemCardEntry>();
  again->m_pTokenEntry = m_entry;
  again->m_strDataFolder = card->m_strDataFolder;
  again->m_strCardName = card->m_strCardName;
  again->m_dwCacheWord = 1;
  ASSERT_EQ(CqemKernelCardLayer().AddCard(again), QEM_S_OK);
  m_engine.ClearLog();
  ASSERT_EQ(lookup(static_cast<LONG>(again->Token()), sigg, found, done, certificate), kOk);
  EXPECT_EQ(found, kOk);
  EXPECT_EQ(certificate, Base64(erikaDer));
  EXPECT_TRUE(m_engine.Log().empty()) << "taken from the cache file";

  // Refusals: an unknown card; a value before a lookup found an entry; an empty path.
  LONG job = 0, result = 0;
  cards.SetJob(I4(static_cast<LONG>(kQemCardJobCertificateToken)), 12345, &job, &result);
  EXPECT_EQ(result, kBadHandle);
  cards.SetJob(I4(static_cast<LONG>(kQemCardJobCertificateToken)), cardHandle, &job, &result);
  ASSERT_EQ(result, kOk);
  cards.SetData(job, I4(static_cast<LONG>(kQemKeyKindItem)), I4(2), 0, &result);
  EXPECT_EQ(result, kBadParameter);
  VARIANT empty = Bstr("");
  cards.SetData(job, I4(static_cast<LONG>(kQemKeyCertFileItem)), empty, 0, &result);
  EXPECT_EQ(result, kBadParameter);
  VariantClear(&empty);
  cards.CloseJob(job, 0, &result);
  EXPECT_EQ(result, kOk);
  CqemKernelCardLayer().Clear();
}

TEST_F(CardRoad, CollectionsTakeTheSimulatedCardsKeysBySignatureOrExchange) {
  auto card = std::make_shared<CqemCardEntry>();
  card->m_pTokenEntry = m_entry;
  card->m_strDataFolder.SetText((std::string(std::getenv("QEM_TEST_TMP")) + "/collect/").c_str());
  fs::create_directories(card->m_strDataFolder.GetText());
  card->m_strCardName.SetText("89490000000000000123");
  card->m_strAtrText.SetText("3B");
  ASSERT_EQ(CqemKernelCardLayer().AddCard(card), QEM_S_OK);
  // Read from the card: Erika's certificate of the SigG application as the signature key,
  // Max's of the PKCS#15 application as the exchange key, both marked for every usage.
  const struct {
    const char* path;
    LONG keyKind;
  } kKeys[] = {{"00A4040C06D27600006601;00A4020C02C000", 2},
               {"00A4000C023F00;00A4000C025015;00A4020C024401", 1}};
  for (const auto& k : kKeys) {
    CqemCardKeyEntry* key = nullptr;
    ASSERT_EQ(card->ReadCardCertificate(k.path, &key), QEM_S_OK) << k.path;
    ASSERT_TRUE(key);
    // Kind 2 is the signature key and kind 1 the exchange key. Everything else is set alike on
    // both, so a difference between the collections below comes from the kind.
    key->m_lKeyKind = k.keyKind;
    key->m_lCertificateMark = 0x10003;
    key->m_lKeyNumber = 0;
  }
  // Counts by DER bytes and not by list length, so further certificates in the list do not disturb
  // the checks and a duplicate would show as 2.
  const auto count = [](const CqemCertList& list, std::string_view name) {
    const auto bytes = qem::testing::ReadPkiFile(name);
    int n = 0;
    for (DWORD i = 0; i < list.GetCount(); ++i)
      n += list.GetAt(i)->m_der.IsEqualBytes(bytes.data(), static_cast<DWORD>(bytes.size())) ? 1 : 0;
    return n;
  };
  CqemCertList signing;
  // Signing leaves the exchange key out although its mark allows every usage, so the key kind
  // decides here.
  EXPECT_EQ(CollectUsableCertificates(signing, 3, {nullptr, &CqemKernelCardLayer(), 0}), 0u);
  EXPECT_EQ(count(signing, qem::testing::kSignerCertDer), 1);
  EXPECT_EQ(count(signing, qem::testing::kRevokedSignerCertDer), 0) << "no exchange key to sign";
  CqemCertList viewers;
  EXPECT_EQ(CollectCardCertificates(viewers, 0xFFFFFFFFu, {nullptr, &CqemKernelCardLayer(), 0}),
            0u);
  EXPECT_EQ(count(viewers, qem::testing::kSignerCertDer), 1);
  EXPECT_EQ(count(viewers, qem::testing::kRevokedSignerCertDer), 1) << "the viewers get both";
  CqemKernelCardLayer().Clear();
}

}  // namespace
