// The eID command set of qem1dnpa against the simulator's identity card in the PIN-pad reader
// "REINER SCT cyberJack RFID komfort" of a private pcscd: recognition with the PACE channel
// opened by the reader's EstablishPACEChannel, the remembered CAN in the registry, the CAN
// dialog (a scripted stand-in, and the Qt dialog under the dialog script), the PIN status,
// verification and signature jobs (the signature checked with openssl pkeyutl), the display name.
// The token record's queries come from a stub token interface that sends the APDUs over the
// test's own PC/SC connection and hands out its card handle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/winscard_binding.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/eid.h"
#include "modules/cardos/eid_dialogs.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/german_words.h"
#include "testing/ifd_pinpad/pinpad_reader.h"
#include "testing/pki/test_pki.h"
#include "testing/variants.h"

namespace {

using qem::cardsim::FromHex;
using qem::cardsim::ToHex;
namespace eid = qem::cardos::eid;

// The fixture turns this into the name pcscd reports through PinpadReaderName; the dialog tests at
// the end use it as plain text, without a reader.
constexpr const char* kReader = "REINER SCT cyberJack RFID komfort";

// What the stub token record answers, and the PC/SC connection the APDUs go over.
struct Record {
  // An empty can means that the record knows no CAN. The fixture sets these fields anew for each
  // test because the record is global.
  std::string reader, descriptor = "CCID-Cardreaders", can;
  QemScardHandle card = 0;
  // The last answer with its two status bytes. It links two calls: the transmit job in
  // TokenSetData fills it and the get-response job in TokenGetData reads it.
  std::vector<BYTE> response;
} g_record;

// The binding is built on first use and shared by the fixture and the stub callbacks, so that
// g_record.card is used with the library that issued it.
CqemWinscard& Pcsc() {
  static CqemWinscard binding;
  return binding;
}

// Any type other than VT_BSTR, and a null string, yields empty text. The length comes from
// SysStringLen, so an embedded zero does not end the text.
std::string Narrow(const VARIANT& v) {
  return v.vt == VT_BSTR && v.bstrVal
             ? platform::Utf16ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)))
             : std::string();
}

void PutText(VARIANT* out, const std::string& text) {
  // Clearing frees the value of an earlier query, so the caller must pass an initialised variant.
  VariantClear(out);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Sends one APDU, given as Base64 text, and reports the status word through plResult: answer bytes
// 90 00 become 0x9000. A failed exchange returns 0 as well, with *plResult still 0, and leaves the
// earlier response in place.
DWORD TokenSetData(LONG lJob, VARIANT, VARIANT vValue, LONG, LONG* plResult) {
  *plResult = 0;
  if (static_cast<DWORD>(lJob) != QEMJOB_JOB_SC_TRANSMIT_APDU) return QEM_E_NOT_SUPPORTED;
  const std::vector<BYTE> apdu = qem::cardos::BytesOfBase64(Narrow(vValue));
  BYTE answer[1026];
  // Transmit takes the buffer's capacity in this variable and returns the received length in it.
  // Fewer than two bytes cannot hold a status word and count as a failed exchange.
  DWORD received = sizeof answer;
  if (Pcsc().Transmit(g_record.card, 2, apdu.data(), static_cast<DWORD>(apdu.size()), answer,
                      &received) != 0 ||
      received < 2)
    return 0;
  g_record.response.assign(answer, answer + received);
  *plResult = answer[received - 2] << 8 | answer[received - 1];
  return 0;
}

// plResult has two meanings here. For the get-response job it is the number of bytes, status word
// included; for the record queries it is QEM_S_OK once a value has been set.
DWORD TokenGetData(LONG lJob, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  *plResult = 0;
  switch (static_cast<DWORD>(lJob)) {
    case QEMJOB_JOB_SC_GETRESPONSE:
      PutText(pvValue, qem::cardos::Base64Of(g_record.response.data(), g_record.response.size()));
      *plResult = static_cast<LONG>(g_record.response.size());
      return 0;
    case kQemTokenReaderName:
      PutText(pvValue, g_record.reader);
      break;
    case kQemTokenModuleDescriptor:
      PutText(pvValue, g_record.descriptor);
      break;
    case kQemTokenCardCan:
      // A missing CAN is no error: the call returns 0, but *plResult stays 0 and the variant
      // untouched, which is how the caller can tell it from a CAN that was found.
      if (g_record.can.empty()) return 0;
      PutText(pvValue, g_record.can);
      break;
    case kQemTokenCardHandle:
      VariantClear(pvValue);
      pvValue->vt = VT_UI4;
      pvValue->ulVal = static_cast<ULONG>(g_record.card);
      break;
    default:
      return QEM_E_NOT_SUPPORTED;
  }
  *plResult = static_cast<LONG>(QEM_S_OK);
  return 0;
}

// The CAN dialog's answers in order ("" cancels), and how often it was asked.
class ScriptedUi final : public CqemEidUi {
 public:
  struct Answer {
    std::string text;
    bool remember = false;
  };
  std::deque<Answer> answers;
  int asked = 0, connections = 0;
  // A cancelling answer is not taken off the queue, so further questions are cancelled too, as
  // they are when the queue is empty. Text and remember are set just on confirmation.
  bool AskCan(const std::string& reader, std::string& text, bool& remember) override {
    ++asked;
    EXPECT_EQ(reader, PinpadReader());
    if (answers.empty() || answers.front().text.empty()) return false;
    text = answers.front().text;
    remember = answers.front().remember;
    answers.pop_front();
    return true;
  }
  // Runs the call at once on the same thread. The count shows how many connection attempts were
  // wrapped in the notice.
  void WhileConnecting(const std::function<void()>& call) override {
    ++connections;
    call();
  }
  static std::string PinpadReader() { return qem::testing::PinpadReaderName(kReader); }
};

// Creates the key if needed and writes the bytes as given, so a REG_SZ caller supplies the
// terminating zero itself. The ASSERT leaves just this helper, not the test that called it.
void WriteRegistryCan(DWORD type, const std::string& bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, eid::kCanKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(
      RegSetValueExA(key, eid::kCanValue, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                     static_cast<DWORD>(bytes.size())),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

// The registry's CAN: its type and bytes, type 0 when there is none.
std::pair<DWORD, std::string> RegistryCan() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, eid::kCanKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {0, {}};
  // A value longer than the buffer makes the query fail and reads as no value. The returned bytes
  // are raw: a REG_SZ keeps its terminating zero.
  BYTE buffer[64];
  DWORD type = 0, size = sizeof buffer;
  const LONG rc = RegQueryValueExA(key, eid::kCanValue, nullptr, &type, buffer, &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return {0, {}};
  return {type, std::string(reinterpret_cast<char*>(buffer), size)};
}

// The four bytes in the machine's own order, as a REG_DWORD is stored: 4711 is 0x1267, so 67 12 00
// 00 on a little-endian machine.
std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

class EidCard : public ::testing::Test {
 protected:
  // Builds the chain from the far end: pad script, daemon with the reader on m_port, card engine,
  // card on the same port, then the PC/SC connection that the stub record uses. Each step needs
  // the one before it.
  void SetUp() override {
    ASSERT_EQ(Pcsc().Load(), QEM_S_OK);
    m_script = std::make_unique<qem::testing::PinpadScript>(qem::testing::TempPath("eid.pad"));
    m_script->Set("can", std::string(qem::cardsim::kEidCan));
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::PinpadLine(kReader, m_port, *m_script)});
    m_engine = std::make_unique<qem::cardsim::CardEngine>(
        qem::cardsim::EidProfile(qem::testing::PkiDir()));
    m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
    m_card->Insert();
    // pcscd notices an inserted card in its own time, and Connect needs the card to be present.
    ASSERT_TRUE(qem::testing::WaitForCard(ScriptedUi::PinpadReader(), true)) << m_daemon->Output();
    ASSERT_EQ(Pcsc().EstablishContext(0, &m_context), 0u);
    DWORD protocol = 0;
    ASSERT_EQ(Pcsc().Connect(m_context, ScriptedUi::PinpadReader().c_str(), 2, 2, &g_record.card,
                             &protocol),
              0u);
    g_record.reader = ScriptedUi::PinpadReader();
    g_record.descriptor = "CCID-Cardreaders";
    g_record.can.clear();
    // The token module is filled by hand instead of through Load: two callbacks and the loaded
    // mark are enough for m_channel to reach the stub record.
    m_tokens.SetData = TokenSetData;
    m_tokens.GetData = TokenGetData;
    m_tokens.m_bLoaded = 1;
    eid::SetUi(&m_ui);
    // The CAN can survive in two places, the process and the registry. Both are emptied so that no
    // test opens the channel with a CAN left by another.
    eid::ForgetCan();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, eid::kCanKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, eid::kCanValue);
      RegCloseKey(key);
    }
  }
  // Runs even when SetUp stopped at a failed ASSERT, hence the tests for a missing handle or
  // context. The connection is closed while the daemon still runs, and the dialog pointer is
  // withdrawn because m_ui ends with the fixture.
  void TearDown() override {
    eid::SetUi(nullptr);
    eid::ForgetCan();
    if (g_record.card) Pcsc().Disconnect(g_record.card, 0);
    g_record.card = 0;
    if (m_context) Pcsc().ReleaseContext(m_context);
    m_card.reset();
    m_daemon.reset();
  }

  // The PACE commands the reader received, in hex.
  std::vector<std::string> PaceCalls() {
    // Control calls with other codes are skipped, and substr(9) cuts off the code and its blank.
    // Callers rely on getting just the commands since the previous call: the registry cases
    // compare calls[0] in each round.
    std::vector<std::string> calls;
    for (const std::string& line : m_script->TakeLog())
      if (line.rfind("42000DCC ", 0) == 0) calls.push_back(line.substr(9));
    return calls;
  }

  // Runs a job straight through eid::Run, without the module's SetJob and DoJob. Just the three
  // ids below are copied into the job; another id would be dropped without notice.
  DWORD Job(DWORD type, const std::vector<std::pair<DWORD, std::string>>& texts, LONG& status,
            LONG format = 1) {
    CqemCardOsJob job;
    job.m_dwType = type;
    job.m_lPinFormat = format;
    for (const auto& [id, text] : texts) {
      if (id == QEMJOB_NP_PIN_REFERENCE) job.m_pinReference = text;
      if (id == QEMJOB_NP_PIN) job.m_pin = text;
      if (id == QEMJOB_NP_INPUTDATA) job.m_input = text;
    }
    // Reset so that the status of an earlier job cannot pass for this one's.
    status = 0;
    const DWORD rc = eid::Run(job, m_channel, &status);
    m_output = job.m_output;
    return rc;
  }

  int m_port = qem::testing::FreePortPair();
  std::unique_ptr<qem::testing::PinpadScript> m_script;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  // Declared ahead of m_card, which is built on the engine: members are destroyed in reverse
  // order, so the card goes first.
  std::unique_ptr<qem::cardsim::CardEngine> m_engine;
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  QemScardContext m_context = 0;
  CqemModule m_tokens;
  CqemCardChannel m_channel{&m_tokens, 7};
  ScriptedUi m_ui;
  std::string m_output;
};

// The two bytes after the leading 02 are a length, low byte first: 1C 00 is 28. That covers the 20
// bytes that follow here, the last being the CAN's length 06, then six digits and the closing
// 0000. With entry on the pad the CAN length is 00 and the digits are missing, which gives 22, or
// 16 in hex.
const std::string kWithCan = "021C0002117F4C0E060904007F00070301020353010306";

TEST_F(EidCard, TheCanDialogOpensTheChannelAndAWrongCanAsksAgain) {
  // 111111 is not the card's CAN, so the first attempt fails and the dialog comes up a second time
  // within the same Recognise call.
  m_ui.answers = {{"111111", false}, {"123456", true}};
  EXPECT_EQ(eid::Recognise(m_channel), QEM_S_OK);
  EXPECT_EQ(m_ui.asked, 2);
  EXPECT_EQ(m_ui.connections, 2);
  const auto calls = PaceCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], kWithCan + ToHex("111111") + "0000");
  EXPECT_EQ(calls[1], kWithCan + ToHex("123456") + "0000");
  // "remember": the CAN as REG_DWORD; the next recognition takes it without asking.
  EXPECT_EQ(RegistryCan(), std::make_pair(DWORD{REG_DWORD}, Dword(123456)));
  // Drops the copy held by the process, so the next CAN can come just from the registry. The
  // answer queue is empty by now; another question would cancel the recognition.
  eid::ForgetCan();
  EXPECT_EQ(eid::Recognise(m_channel), QEM_S_OK);
  EXPECT_EQ(m_ui.asked, 2);
  EXPECT_EQ(eid::StoredCan(), "123456");
}

// A number is padded with zeros to six digits, 4711 to 004711. That is the wrong CAN for this
// card, so the dialog answer queued for each case finishes the recognition. Text of another length
// is ignored and the dialog comes first.
TEST_F(EidCard, RegistryValuesLoadAsSixCharacters) {
  const struct {
    const char* name;
    DWORD type;
    std::string bytes;
    const char* loaded;  // the CAN the first PACE call carries, "" for the dialog first
  } kCases[] = {
      {"REG_DWORD 4711", REG_DWORD, Dword(4711), "004711"},
      {"REG_SZ of six", REG_SZ, std::string("123456\0", 7), "123456"},
      {"REG_SZ of five", REG_SZ, std::string("12345\0", 6), ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    eid::ForgetCan();
    WriteRegistryCan(c.type, c.bytes);
    m_ui.asked = 0;
    m_ui.answers = {{"123456", false}};
    EXPECT_EQ(eid::Recognise(m_channel), QEM_S_OK);
    const auto calls = PaceCalls();
    ASSERT_FALSE(calls.empty());
    if (*c.loaded) {
      EXPECT_EQ(calls[0], kWithCan + ToHex(c.loaded) + "0000");
    } else {
      EXPECT_EQ(m_ui.asked, 1) << "no CAN loaded: the dialog first";
    }
    EXPECT_EQ(RegistryCan().first, c.type)
        << "a loaded or typed CAN without remember is not written";
  }
}

TEST_F(EidCard, SecureEntryLeavesTheCanToTheReadersPad) {
  // The test gives the CAN to the pad alone. The program never learns the digits, so nothing can
  // be stored although remember is set.
  m_script->Set("pin", std::string(qem::cardsim::kEidCan));  // typed on the pad
  m_ui.answers = {{eid::kSecureEntry, true}};
  EXPECT_EQ(eid::Recognise(m_channel), QEM_S_OK);
  const auto calls = PaceCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "02160002117F4C0E060904007F000703010203530103000000");
  EXPECT_EQ(RegistryCan().first, 0u) << "nothing written";
  EXPECT_EQ(eid::StoredCan(), "");

  // The pad cancelled, then the dialog cancelled.
  m_script->Set("pad", "cancel");
  // A cancelled pad and a cancelled dialog end in the same code. In the second call the empty
  // queue cancels the question before any PACE command.
  m_ui.answers = {{eid::kSecureEntry, false}};
  EXPECT_EQ(eid::Recognise(m_channel), 0xE100FFF5u);
  m_ui.answers = {};
  EXPECT_EQ(eid::Recognise(m_channel), 0xE100FFF5u);
}

// Recognise returns 0 for a card it does not take and QEM_S_OK for one it takes. The reader name
// has to begin with the expected one: a longer name passes, a shorter one does not.
TEST_F(EidCard, OnlyTheEidCardInItsReaderIsTaken) {
  // Another reader name, and a shorter one.
  for (const char* reader : {"QemSim 00 00", "REINER SCT cyberJack"}) {
    SCOPED_TRACE(reader);
    g_record.reader = reader;
    EXPECT_EQ(eid::Recognise(m_channel), 0u);
  }
  // The right reader served by another token module: taken, no PACE.
  g_record.reader = ScriptedUi::PinpadReader() + " extra";
  g_record.descriptor = "PC/SC";
  EXPECT_EQ(eid::Recognise(m_channel), QEM_S_OK);
  EXPECT_TRUE(PaceCalls().empty());
  EXPECT_EQ(m_ui.asked, 0);
  // A STARCOS card: no EF.CardAccess.
  m_card->Remove();
  m_card.reset();
  ASSERT_TRUE(qem::testing::WaitForCard(ScriptedUi::PinpadReader(), false));
  // The other card takes over the port that m_card has released. The record keeps the reader name
  // and descriptor under which the eID card was just taken, so the card alone changes the answer
  // to 0.
  qem::cardsim::CardEngine starcos(
      qem::cardsim::StarcosProfile("starcos35", qem::testing::PkiDir()));
  qem::cardsim::VpcdCard other(starcos, m_port);
  other.Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(ScriptedUi::PinpadReader(), true));
  // The old handle belongs to the connection with the removed card, so a new one is opened and
  // stored where the stub callbacks find it.
  Pcsc().Disconnect(g_record.card, 0);
  DWORD protocol = 0;
  ASSERT_EQ(Pcsc().Connect(m_context, ScriptedUi::PinpadReader().c_str(), 2, 2, &g_record.card,
                           &protocol),
            0u);
  EXPECT_EQ(eid::Recognise(m_channel), 0u);
  other.Remove();
}

TEST_F(EidCard, PinJobsSignatureAndDisplayName) {
  // With the CAN in the token record the channel opens without a dialog.
  g_record.can = std::string(qem::cardsim::kEidCan);
  LONG status = 0;
  EXPECT_EQ(Job(QEMJOB_JOB_CHECKPIN, {{QEMJOB_NP_PIN_REFERENCE, "81"}}, status), QEM_S_OK);
  EXPECT_EQ(static_cast<DWORD>(status), 0x21000003u) << "three tries left";
  ASSERT_EQ(PaceCalls().size(), 1u) << "the status job opens the channel with the card's CAN";

  // The order counts, since each wrong PIN uses up a try: three left become two, 0xA1000002, then
  // one, 0xA1000001. The right PIN has to come next, while a try remains. Formats 1 and 5 are both
  // exercised.
  const struct {
    const char* pin;
    LONG format;
    DWORD status;
  } kVerify[] = {{"123455", 1, 0xA1000002u}, {"123450", 5, 0xA1000001u}, {"123456", 5, QEM_S_OK}};
  for (const auto& v : kVerify) {
    SCOPED_TRACE(v.pin);
    EXPECT_EQ(Job(QEMJOB_JOB_VERIFYPIN, {{QEMJOB_NP_PIN_REFERENCE, "81"}, {QEMJOB_NP_PIN, v.pin}},
                  status, v.format),
              QEM_S_OK);
    EXPECT_EQ(static_cast<DWORD>(status), v.status);
  }

  const std::string hash =
      FromHex("9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08");
  // The job receives the 51-byte DigestInfo, 19 bytes of prefix and 32 of hash. The last command
  // in the engine's log must carry just the hash, length 20 in hex.
  const std::string info = FromHex("3031300D060960864801650304020105000420") + hash;
  EXPECT_EQ(Job(QEMJOB_JOB_SIGN,
                {{QEMJOB_NP_INPUTDATA,
                  qem::cardos::Base64Of(reinterpret_cast<const BYTE*>(info.data()), info.size())}},
                status),
            QEM_S_OK);
  EXPECT_EQ(static_cast<DWORD>(status), QEM_S_OK);
  const auto log = m_engine->Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(ToHex(log.back().apdu), "002A9E9A20" + ToHex(hash) + "00");
  const std::vector<BYTE> signature = qem::cardos::BytesOfBase64(m_output);
  // 256 bytes is the signature size of a 2048-bit RSA key. The openssl check below then takes the
  // public key from the card's certificate.
  ASSERT_EQ(signature.size(), 256u);
  const std::string in = qem::testing::TempPath("eid.hash"),
                    sig = qem::testing::TempPath("eid.sig");
  qem::testing::WriteWholeFile(in, hash);
  qem::testing::WriteWholeFile(sig, std::string(signature.begin(), signature.end()));
  const auto verify =
      qem::testing::RunCommand({"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
                                qem::testing::PkiDir() + "/card.pem", "-in", in, "-sigfile", sig});
  EXPECT_EQ(verify.exitCode, 0) << verify.output;

  // The display name: C001's serial number and issuer; the copy answered to request 1.
  EXPECT_EQ(eid::DisplayName(m_channel), "3099(Quillbox Test Qualified CA 1)");
  std::string copy;
  // Asked after the card has been read. The frame test makes the same request before any card and
  // gets no value.
  ASSERT_TRUE(eid::HostQuery(1, m_channel, copy));
  EXPECT_EQ(qem::cardos::BytesOfBase64(copy).size(),
            qem::testing::ReadFileOrEmpty(qem::testing::PkiDir() + "/card.der").size());
  EXPECT_FALSE(eid::HostQuery(3, m_channel, copy));
}

using qem::testing::I4;

// The staged module's frame: order key, names, job types, the ATR it takes whatever its bytes,
// the null status pointer and the host requests.
TEST(Qem1dnpaModule, FrameAnswersOfTheEidModule) {
  CqemModule module;
  // QEM_STAGE_DIR must be set, because a std::string cannot be built from the null pointer getenv
  // returns otherwise.
  ASSERT_EQ(module.Load((std::string(std::getenv("QEM_STAGE_DIR")) + "/qem1dnpa.so").c_str()),
            QEM_S_OK);
  EXPECT_EQ(module.m_info.dwOrder, 0x2000u);
  VARIANT out;
  VariantInit(&out);
  LONG status = 0;
  EXPECT_EQ(module.GetData(0, I4(QEMJOB_NP_MODULE_NAME), 0, &out, &status), 0u);
  EXPECT_EQ(Narrow(out), "qem1dnpa.dll");
  EXPECT_EQ(module.GetData(0, I4(QEMJOB_NP_MODULE_INFO), 0, &out, &status), 0u);
  EXPECT_EQ(Narrow(out), "Personalausweis");
  // Leaves out as VT_EMPTY. It serves as the empty value in the calls below, and the host requests
  // at the end must leave it in that state.
  VariantClear(&out);

  LONG job = 0;
  EXPECT_EQ(module.SetJob(I4(QEMJOB_JOB_DECIPHER), 0, &job, &status), QEM_E_NOT_SUPPORTED);
  for (DWORD type :
       {QEMJOB_JOB_CHECKPIN, QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN, QEMJOB_JOB_SIGN}) {
    SCOPED_TRACE(type);
    job = 0;
    EXPECT_EQ(module.SetJob(I4(type), 0, &job, &status), QEM_S_OK);
    // DoJob has to refuse a missing status pointer, while SetData also works without one and
    // answers through its return code.
    EXPECT_EQ(module.DoJob(job, out, 0, nullptr), QEM_E_NULL_POINTER);
    EXPECT_EQ(module.SetData(job, I4(QEMJOB_NP_TOKEN_CONTAINER), out, 0, nullptr), QEM_E_NOT_SUPPORTED);
    LONG closed = 0;
    module.CloseJob(job, 0, &closed);
  }

  VARIANT atr;
  VariantInit(&atr);
  atr.vt = VT_ARRAY | VT_UI1;
  // Three zero bytes are no real ATR; the module looks at the variant's type alone, and the plain
  // integer below is refused.
  atr.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  EXPECT_EQ(module.SetData(0, I4(QEMJOB_NP_SC_ATR), atr, 0, nullptr), QEM_S_OK) << "any ATR";
  VariantClear(&atr);
  EXPECT_EQ(module.SetData(0, I4(QEMJOB_NP_SC_ATR), I4(1), 0, nullptr), QEM_E_INVALID_PARAMETER);

  // Before any card: no certificate copy and no CAN to answer; another request is refused.
  for (LONG request : {1, 2}) {
    SCOPED_TRACE(request);
    // Starts at -1 so that the expected 0 proves the module has written it.
    status = -1;
    EXPECT_EQ(module.GetData(request, I4(7), kQemHostCallFlag, &out, &status), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.vt, VT_EMPTY);
  }
  EXPECT_EQ(module.GetData(3, I4(7), kQemHostCallFlag, &out, &status), QEM_E_INVALID_PARAMETER);
  module.Unload();
}

// The Qt dialogs on the recognition's road: the CAN typed into dialog 1000 by the dialog script
// opens the channel; the connection notice needs no answer.
TEST_F(EidCard, TheQtCanDialogOpensTheChannel) {
  TestApplication();
  eid::SetUi(nullptr);
  using platform::ui::DialogScript;
  using platform::ui::DialogStep;
  DialogScript::Activate(DialogScript({DialogStep{"dialog1000", {{"IDC_CAN", "123456"}}, "IDOK"}}));
  EXPECT_EQ(eid::Recognise(m_channel), QEM_S_OK);
  EXPECT_TRUE(DialogScript::Failures().empty());
  // No step left over shows that dialog 1000 really came up and used the script's answer.
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  const auto calls = PaceCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], kWithCan + ToHex("123456") + "0000");
  EXPECT_EQ(RegistryCan().first, 0u) << "the box was not ticked";
  DialogScript::Deactivate();
}

// The Qt CAN dialog under the dialog script. Its own namespace keeps the fixture apart from
// the dialog class of eid_dialogs.cpp when both are compiled in one unit.
namespace qt_dialog {

class CanDialog : public QtTest {};

TEST_F(CanDialog, OkNeedsSixCharactersAndTheButtonAsksThePad) {
  CqemCanPrompt prompt;
  // Typed one character at a time, as the entry receives them. After five, neither the OK button
  // nor the Enter key may confirm; the sixth makes the CAN complete. Confirming also empties the
  // hidden text, so the CAN does not stay in the entry.
  for (char c : std::string("12345")) {
    prompt.Entry().MarkForHandling();
    prompt.Entry().OnChar(c);
  }
  std::string out;
  EXPECT_FALSE(prompt.CanConfirm());
  EXPECT_TRUE(prompt.EnterConfirms() == false);
  prompt.Entry().MarkForHandling();
  prompt.Entry().OnChar('6');
  EXPECT_TRUE(prompt.Confirm(out));
  EXPECT_EQ(out, "123456");
  EXPECT_TRUE(prompt.Entry().GetHiddenText().empty());

  using platform::ui::DialogScript;
  using platform::ui::DialogStep;
  const struct {
    const char* name;
    DialogStep step;
    bool confirmed;
    const char* text;
  } kCases[] = {
      {"six characters", {"dialog1000", {{"IDC_CAN", "654321"}}, "IDOK"}, true, "654321"},
      {"the secure entry button", {"dialog1000", {}, "1012"}, true, eid::kSecureEntry},
      {"cancel", {"dialog1000", {{"IDC_CAN", "654321"}}, "IDCANCEL"}, false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DialogScript::Activate(DialogScript({c.step}));
    std::string text;
    // Preset to true so that the check below proves AskCan clears it, on cancel as well.
    bool remember = true;
    EXPECT_EQ(QtEidUi().AskCan(kReader, text, remember), c.confirmed);
    if (c.confirmed) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_FALSE(remember) << "the box starts unticked";
    EXPECT_TRUE(DialogScript::Failures().empty());
  }
  // Five characters: OK cannot be pressed, the dialog is rejected.
  DialogScript::Activate(DialogScript({DialogStep{"dialog1000", {{"IDC_CAN", "12345"}}, "IDOK"}}));
  std::string text;
  bool remember = false;
  EXPECT_FALSE(QtEidUi().AskCan(kReader, text, remember));
  // The script reports the button it could not press as its one failure.
  EXPECT_EQ(DialogScript::Failures().size(), 1u);
}

// The CAN dialog and the connection notice speak the chosen language; a language without a
// module of its own falls back to German. The CAN row has no blank before its colon.
TEST_F(CanDialog, SpeaksTheChosenLanguage) {
  const struct {
    const char* language;
    QStringList labels;  // reader, card
    const char* card;
    const char* remember;
    const char* secure;
    const char* cancel;
    const char* noticeTitle;
    const char* noticeStart;
  } kCases[] = {
      {"eng",
       {"Card reader:", "Card:"},
       "Identity card",
       "Remember the CAN for the logged-on user",
       "Start secure PIN entry ...",
       "Cancel",
       "Varentek Quillbox - Identity card",
       "Please watch"},
      {"ENG",
       {"Card reader:", "Card:"},
       "Identity card",
       "Remember the CAN for the logged-on user",
       "Start secure PIN entry ...",
       "Cancel",
       "Varentek Quillbox - Identity card",
       "Please watch"},
      {"deu",
       {"Kartenleser:", "Karte:"},
       "Personalausweis",
       "CAN f\xC3\xBCr den angemeldeten Benutzer merken",
       "Sichere PIN-Eingabe starten ...",
       "Abbrechen",
       "Varentek Quillbox - Personalausweis",
       "Beachten Sie"},
      {"ita",
       {"Kartenleser:", "Karte:"},
       "Personalausweis",
       "CAN f\xC3\xBCr den angemeldeten Benutzer merken",
       "Sichere PIN-Eingabe starten ...",
       "Abbrechen",
       "Varentek Quillbox - Personalausweis",
       "Beachten Sie"},
  };
  // This test reads the dialog through a timer, so no script from an earlier test may answer it
  // first.
  platform::ui::DialogScript::Deactivate();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.language);
    CqemCanPrompt prompt;
    prompt.m_reader = kReader;
    prompt.m_folder = std::string(std::getenv("QEM_STAGE_DIR")) + "/";
    prompt.m_language = c.language;
    struct {
      QStringList labels;
      QString card, can, remember, secure, cancel, ok;
    } seen;
    // ShowCanDialog blocks until the dialog closes. The timer is queued beforehand and fires in
    // the dialog's own event loop, where it copies the texts and rejects the dialog. A widget that
    // is not found leaves its text empty, and the comparison below fails.
    QTimer::singleShot(0, [&seen] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      for (const QLabel* label : dialog->findChildren<QLabel*>()) seen.labels << label->text();
      for (const auto& [name, text] : {std::pair{"1009", &seen.card}, std::pair{"1011", &seen.can}})
        if (auto* field = dialog->findChild<QLineEdit*>(name)) *text = field->text();
      if (auto* box = dialog->findChild<QCheckBox*>("1014")) seen.remember = box->text();
      for (const auto& [name, text] :
           {std::pair{"1012", &seen.secure}, std::pair{"IDCANCEL", &seen.cancel},
            std::pair{"IDOK", &seen.ok}})
        if (auto* button = dialog->findChild<QPushButton*>(name)) *text = button->text();
      dialog->reject();
    });
    std::string out;
    EXPECT_FALSE(ShowCanDialog(prompt, out));
    // Stops here on another count, because the third label is read by index below.
    ASSERT_EQ(seen.labels.size(), 3) << seen.labels.join('|').toStdString();
    EXPECT_EQ(seen.labels.mid(0, 2), c.labels);
    EXPECT_TRUE(seen.labels[2].contains(c.card, Qt::CaseInsensitive))
        << seen.labels[2].toStdString();
    EXPECT_EQ(seen.card, c.card);
    EXPECT_EQ(seen.can, "CAN:");
    EXPECT_EQ(seen.remember, QString::fromUtf8(c.remember));
    EXPECT_EQ(seen.secure, c.secure);
    EXPECT_EQ(seen.cancel, c.cancel);
    EXPECT_EQ(seen.ok, "OK");

    QString title, notice;
    bool called = false;
    // The notice is visible just while the callback runs, so its title and text are collected
    // there.
    ShowConnectionNotice(prompt, [&] {
      called = true;
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "dialog1001" && window->isVisible()) {
          title = window->windowTitle();
          if (auto* label = window->findChild<QLabel*>("1013")) notice = label->text();
        }
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(title, c.noticeTitle);
    EXPECT_TRUE(notice.startsWith(c.noticeStart)) << notice.toStdString();
    // For the English cases the long texts are also searched for German words, which would show a
    // string that was not translated.
    if (std::string(c.card) == "Identity card") {
      EXPECT_EQ(qem::testing::GermanWordIn(seen.labels[2].toStdString()), "");
      EXPECT_EQ(qem::testing::GermanWordIn(notice.toStdString()), "");
    }
  }
}

}  // namespace qt_dialog

}  // namespace
