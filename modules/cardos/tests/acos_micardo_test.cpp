// The ACOS EMV A03 and MICARDO 2.1 modules: PINs in fixed fields, the PIN-pad commands, ACOS's
// signing and decipher forms, MICARDO's TLV password records and TokenInfo serial.
#include "modules/cardos/tests/stub_token.h"

namespace {

// Runs the ACOS and MICARDO modules against a scripted token and compares what they send and
// report. A table row gives the job type, its settings, the scripted answers, the expected
// commands in order, the return value and the job status. An empty command list therefore demands
// that the job ends before anything reaches the card. Commands marked "R:" go to the reader. What
// the tables do not cover, such as names, ATR matching, serial numbers and a null status pointer,
// is tested on a module opened directly, with the shared stub reset for each serial case.
const std::string kPadVerify = "R:2018010011520F0106002000" "81" "08" + Repeat("00", 8);

// Pins down how PINs are laid out. Verify fills its field up to eight bytes with zeros even if no
// length is set, while change insists on a length. Unblock sends only the new PIN, and the first
// PIN follows the six-byte transport value, which makes a length of 0C.
TEST(Acos, PinJobs) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  // The length is what separates the two change rows. With 8, "1234" becomes 31323334 and four
  // zero bytes, and two such fields give the length byte 10. On the pad the insertion positions 06
  // and 0E lie the same eight bytes apart.
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"}, length8{QEMJOB_NP_PIN_LENGTH, "8"};
  // A wrong PIN shows as status 0xA1000003, the retry code with the count 3 from 63C3 in its low
  // digit, while the return value stays ok.
  RunCases(Staged("qem1acos"), {
      {"status: the card is not asked", QEMJOB_JOB_CHECKPIN, {ref}, {}, {}, ok, 0x21000003u},
      {"verify in the 8-byte field", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "123456"}},
       {{"63C3"}}, {"00200081083132333435360000"}, ok, 0xA1000003u},
      {"verify, PIN longer than the field", QEMJOB_JOB_VERIFYPIN,
       {ref, {QEMJOB_NP_PIN, "123456789"}}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"verify, pad", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {}, {kPadVerify}, ok, ok},
      {"change, PIN length unset", QEMJOB_JOB_CHANGEPIN,
       {ref, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "5678"}}, {}, {}, fail, 0},
      {"change", QEMJOB_JOB_CHANGEPIN,
       {ref, length8, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "567890"}}, {},
       {"002400811031323334000000003536373839300000"}, ok, ok},
      {"change, new PIN longer than the field", QEMJOB_JOB_CHANGEPIN,
       {ref, length8, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "567890123"}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"change, pad", QEMJOB_JOB_CHANGEPIN, {ref, length8, {QEMJOB_NP_PIN, "*"}}, {{"6401"}},
       {"R:201901001A52180106" "0E00240081" "10" + Repeat("00", 16)}, ok, 0xE100FFF5u},
      {"unblock, new PIN only", QEMJOB_JOB_UNBLOCKPIN,
       {ref, {QEMJOB_NP_PIN, "11111111"}, {QEMJOB_NP_NEWPIN, "1234"}}, {}, {"002C02810431323334"},
       ok, ok},
      {"unblock, pad", QEMJOB_JOB_UNBLOCKPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {}, {}, fail, fail},
      {"first PIN", QEMJOB_JOB_SETPIN, {ref, {QEMJOB_NP_NEWPIN, "123456"}}, {},
       {"002400810CC35AC35AC35A313233343536"}, ok, ok},
  });
}

// Covers the two signing forms, deciphering and the serial number. The row with a refused hash
// lists one command only, which proves that no signature is asked for after 6A80.
TEST(Acos, SignDecipherAndSerial) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  const Item sha1{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha1Info))};
  // The sizes show up in the expected commands: 36 bytes give length 24, and 128 bytes plus the
  // padding indicator give 81.
  const std::string input36 = Repeat("11", 36), c128 = Repeat("5A", 128);
  // The row with an empty scripted answer stands for a list that fails on its way: the decipher
  // command must not follow, and the status stays 0.
  RunCases(Staged("qem1acos"), {
      {"PSO HASH then the signature", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "2A9E9A"}},
       {{"9000"}, {"C0FFEE9000"}}, {"002A908114" + kSha1Hash, "002A9E9A00"}, ok, ok},
      {"hash refused: no signature", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "2A9E9A"}},
       {{"6A80"}}, {"002A908114" + kSha1Hash}, ok, fail},
      {"INTERNAL AUTHENTICATE", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input36))}, {QEMJOB_NP_SIGN_MODE, "88"},
        {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {},
       {"00A4000C", "0088100024" + input36 + "00"}, ok, ok},
      {"unknown mode", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {}, {},
       QEM_E_NOT_SUPPORTED, fail},
      {"hash input too short", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("CD", 19)))}, {QEMJOB_NP_SIGN_MODE, "2A9E9A"}},
       {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"decipher", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}, {QEMJOB_NP_DECIPHER_MODE, "2A8086"}},
       {{"31329000"}}, {"002A80868100" + c128 + "00"}, ok, ok},
      {"decipher, pre-commands not carried", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}, {QEMJOB_NP_DECIPHER_MODE, "2A8086"},
        {QEMJOB_NP_DECIPHER_PRECOMMANDS, "00A4000C"}}, {{"", 0}}, {"00A4000C"}, fail, 0},
      {"decipher, no mode", QEMJOB_JOB_DECIPHER, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}},
       {}, {}, QEM_E_NOT_SUPPORTED, fail},
  });

  CardOsModule m("qem1acos");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_NAME), "qem1acos.dll");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_INFO), "ACOS EMV A03");
  // The answer is the number of the matching entry. Both accepted ATRs are 24 bytes long; the
  // third lacks one byte and must match nothing, which comes back as -1.
  EXPECT_EQ(AtrAnswer(m, "3BBF11008131FE45455041" + Repeat("42", 13)), 1u);
  EXPECT_EQ(AtrAnswer(m, "3BBF11008131FE454D4341" + Repeat("00", 13)), 2u);
  EXPECT_EQ(AtrAnswer(m, "3BBF11008131FE454D4341" + Repeat("00", 12)), static_cast<DWORD>(-1));
  // The module needs more than eight data bytes and returns the first eight, so an answer with
  // exactly eight yields no serial number.
  struct {
    const char* name;
    std::string answer, serial;
  } cases[] = {
      {"nine data bytes", "0102030405060708099000", "0102030405060708"},
      {"eight data bytes", "01020304050607089000", ""},
      {"refused", "0102030405060708096A88", ""},
  };
  for (const auto& c : cases) {
    g_stub.sent.clear();
    g_stub.script.assign({Answer{c.answer}});
    DWORD rc = 0;
    EXPECT_EQ(SerialOf(m, &rc), c.serial) << c.name;
    // Stops the test when nothing was sent, as the next line reads the first entry.
    ASSERT_EQ(g_stub.sent.size(), 1u) << c.name;
    EXPECT_EQ(g_stub.sent[0].hex, "80F6000000") << c.name;
  }
  const LONG job = m.Open(QEMJOB_JOB_CHECKPIN);
  // A null status pointer must give an error code and not a crash. The job still has to be closed
  // afterwards.
  EXPECT_EQ(m->DoJob(job, I4(0), 0, nullptr), QEM_E_NULL_POINTER);
  LONG discard = 0;
  m->CloseJob(job, 0, &discard);
}

// The status is worked out from two records. The answer 83 02 01 05 to the first read points to
// record 5, which is why the last expected command is 00B20504.
TEST(Micardo21, PinStatusFromTlvRecords) {
  const DWORD ok = QEM_S_OK;
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"};
  const std::vector<std::string> search = {"00A4020002001500", "00B2010400", "00A4020002001600",
                                           "00B2050400"};
  // Builds a row in which only the password record differs; selects and the first read are
  // answered alike each time.
  auto status = [&](const char* name, const std::string& record, DWORD expected) {
    return JobCase{name, QEMJOB_JOB_CHECKPIN, {ref},
                   {{"9000"}, {"830201059000"}, {"9000"}, {record + "9000"}}, search, ok, expected};
  };
  // Tag 80 holds the full count and tag 90 the tries left: 3 and 2 give 0xA1000002, equal values
  // mean unused, and 0 left means blocked. 81 with FF makes the PIN unusable unless 91 follows
  // with 01.
  RunCases(Staged("qem1mic21"), {
      status("full", "800103900103", 0x21000003u),
      status("two tries", "800103900102", 0xA1000002u),
      status("blocked", "800103900100", 0xE1401002u),
      status("not usable", "800103" "8101FF" "900102", 0xE1401000u),
      status("not usable, but unblocked", "800103" "8101FF" "900102" "910101", 0xA1000002u),
      status("unknown tags skipped", "A2020000" "800103" "900103", 0x21000003u),
      {"EF 0015 missing", QEMJOB_JOB_CHECKPIN, {ref}, {{"6A82"}}, {"00A4020002001500"}, 0, 0},
  });
}

// Field rules differ from ACOS here: without a length, verify sends the PIN as it is, and change
// is refused.
TEST(Micardo21, VerifyChangeSerialAndFrame) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  // Format "1" is required; the row without it expects not supported and no command.
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"}, plain{QEMJOB_NP_PIN_FORMAT, "1"};
  const Item length8{QEMJOB_NP_PIN_LENGTH, "8"};
  RunCases(Staged("qem1mic21"), {
      {"verify in its field", QEMJOB_JOB_VERIFYPIN, {ref, plain, length8, {QEMJOB_NP_PIN, "123456"}},
       {}, {"00200081083132333435360000"}, ok, ok},
      {"verify, no field length", QEMJOB_JOB_VERIFYPIN, {ref, plain, {QEMJOB_NP_PIN, "123456"}},
       {{"63C3"}}, {"0020008106313233343536"}, ok, 0xA1000003u},
      {"verify, PIN longer than the field", QEMJOB_JOB_VERIFYPIN,
       {ref, plain, length8, {QEMJOB_NP_PIN, "123456789"}}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"verify, format not plain", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "123456"}}, {}, {},
       QEM_E_NOT_SUPPORTED, 0},
      {"verify, pad", QEMJOB_JOB_VERIFYPIN, {ref, plain, {QEMJOB_NP_PIN, "*"}}, {}, {kPadVerify},
       ok, ok},
      {"change in two fields", QEMJOB_JOB_CHANGEPIN,
       {ref, plain, {QEMJOB_NP_PIN_LENGTH, "6"}, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "567890"}},
       {{"6983"}}, {"002400810C313233340000353637383930"}, ok, 0xE1401002u},
      {"change, no field length", QEMJOB_JOB_CHANGEPIN,
       {ref, plain, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "5678"}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"change, pad without length 8", QEMJOB_JOB_CHANGEPIN, {ref, plain, {QEMJOB_NP_PIN, "*"}}, {},
       {}, fail, 0},
  });

  CardOsModule m("qem1mic21");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_NAME), "qem1mic21.dll");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_INFO), "MICARDO 2.1");
  // The second ATR differs only in its last byte, so the match has to cover the whole string.
  EXPECT_EQ(AtrAnswer(m, "3BFF1100FF80B1FE451F030068D276000028FF051E3180009000A6"), 2u);
  EXPECT_EQ(AtrAnswer(m, "3BFF1100FF80B1FE451F030068D276000028FF051E3180009000A7"),
            static_cast<DWORD>(-1));
  LONG job = 0, status = 0;
  // Signing is refused when the job is set, so there is no job to run or close.
  EXPECT_EQ(m->SetJob(I4(QEMJOB_JOB_SIGN), 0, &job, &status), QEM_E_NOT_SUPPORTED);
  job = m.Open(QEMJOB_JOB_VERIFYPIN);
  EXPECT_EQ(m->DoJob(job, I4(0), 0, nullptr), QEM_E_NULL_POINTER);
  LONG discard = 0;
  m->CloseJob(job, 0, &discard);

  // TokenInfo: version, serialNumber, manufacturer, label [0], tokenflags.
  const std::string tokenInfo = "3017" "020100" "0404DEADBEEF" "0C03414243" "8003585958" "03020640";
  // The serial is the value of the INTEGER-like field 04 04 after the version, DEADBEEF. It counts
  // only if the token flags are found too: the second row has a serial field but no flags and
  // expects an empty result.
  struct {
    const char* name;
    std::vector<Answer> answers;
    std::string serial;
  } cases[] = {
      {"TokenInfo", {{"9000"}, {"9000"}, {tokenInfo + "6282"}}, "DEADBEEF"},
      {"no token flags", {{"9000"}, {"9000"}, {"300C" "020100" "0404DEADBEEF" "020101" "9000"}, {"6B00"}},
       ""},
      {"no PKCS#15 application", {{"6A82"}}, ""},
  };
  for (const auto& c : cases) {
    g_stub.sent.clear();
    // A script may hold fewer answers than a full read takes, because a refused select must end
    // the search.
    g_stub.script.assign(c.answers.begin(), c.answers.end());
    DWORD rc = 0;
    EXPECT_EQ(SerialOf(m, &rc), c.serial) << c.name;
    ASSERT_FALSE(g_stub.sent.empty()) << c.name;
    // Only the first command is compared, since the number of commands depends on the case. It
    // selects the PKCS#15 application by its twelve-byte identifier.
    EXPECT_EQ(g_stub.sent[0].hex, "00A4040C0CA000000063504B43532D3135") << c.name;
  }
}

}  // namespace
