// The health professional card and health insurance card modules: recognition by application,
// the transport state in the PIN file, format-2 PIN blocks, the signature and decipher modes,
// EF.GDO's serial and the version records.
#include "modules/cardos/tests/stub_token.h"

namespace {

// PIN blocks of format 2: the digit 2, the number of PIN digits, the digits, then F up to 8 bytes.
// 1234 gives 24, 1234 and ten F, 16 hex digits in all.
const std::string kBlock123456 = "26123456FFFFFFFF", kBlock1234 = "241234FFFFFFFFFF";

// Offers the module a token handle outside any job, which makes it look for its application, and
// hands back the commands it sent. QEM_S_OK means the card is taken, 0 that it is not. The stub is
// shared by all tests, so its log and script are replaced before the call.
DWORD Recognise(CardOsModule& m, std::vector<Answer> answers, std::vector<std::string>* sent) {
  g_stub.sent.clear();
  g_stub.script.assign(answers.begin(), answers.end());
  const DWORD rc = m->SetData(0, I4(QEMJOB_NP_TOKEN_HANDLE), I4(7), 0, nullptr);
  sent->clear();
  for (const Sent& s : g_stub.sent) sent->push_back(s.hex);
  return rc;
}

// The PIN file decides first: a state of 23 in the record ends the status job with E1401000, and
// only a state such as 05 lets it go on to a VERIFY without data. There 63C3 counts as unused,
// while 63C1 is reported as one try left.
TEST(HealthProfessionalCard, PinJobs) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  // The name selects the record in the PIN file, 3 for this one and 11 hex, or 17, for
  // STARCOS35_06. Its last two digits are the reference in VERIFY.
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "STARCOS35_81"};
  // Six digits make a valid block. The rows with three and with thirteen digits get none, and then
  // no command may be sent.
  const Item pin{QEMJOB_NP_PIN, "123456"};
  // A row holds its name, the job, the items, the token's scripted answers, the commands expected,
  // DoJob's answer and the job status. An empty answer list does not mean that nothing is sent:
  // "change" scripts none and expects one command, whose length 10 hex is two 8-byte blocks. The
  // lower-case record name shows that names are matched exactly: no record is read, yet the
  // reference 06 is still used.
  RunCases(Staged("qem1dhba"), {
      {"transport state", QEMJOB_JOB_CHECKPIN, {ref}, {{"9000"}, {"8301018A0123" "9000"}},
       {"00A4020C020013", "00B2030400"}, 0, 0xE1401000u},
      {"PIN in use: VERIFY without data", QEMJOB_JOB_CHECKPIN, {ref},
       {{"9000"}, {"8301018A0105" "9000"}, {"63C3"}}, {"00A4020C020013", "00B2030400", "00200081"},
       ok, 0x21000003u},
      {"the other PIN's record", QEMJOB_JOB_CHECKPIN, {{QEMJOB_NP_PIN_REFERENCE, "starcos35_06"}},
       {{"9000"}, {"9000"}, {"63C1"}}, {"00A4020C020013", "00A4020C020013", "00200006"}, ok,
       0xA1000001u},
      {"exact record names", QEMJOB_JOB_CHECKPIN, {{QEMJOB_NP_PIN_REFERENCE, "STARCOS35_06"}},
       {{"9000"}, {"9000"}, {"6983"}}, {"00A4020C020013", "00B2110400", "00200006"}, ok, 0xE1401002u},
      {"no PIN", QEMJOB_JOB_CHECKPIN, {{QEMJOB_NP_PIN_REFERENCE, "STARCOS35_FF"}}, {},
       {"00A4020C020013", "00A4020C020013"}, ok, 0x21000003u},
      {"plain reference, verified", QEMJOB_JOB_CHECKPIN, {{QEMJOB_NP_PIN_REFERENCE, "81"}}, {},
       {"00200081"}, ok, 0x21000003u},
      {"reference too short", QEMJOB_JOB_CHECKPIN, {{QEMJOB_NP_PIN_REFERENCE, "1"}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"verify", QEMJOB_JOB_VERIFYPIN, {ref, pin}, {{"63C3"}}, {"0020008108" + kBlock123456}, ok,
       0xA1000003u},
      {"verify, pad", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {{"6401"}},
       {"R:20180100085206020600200081"}, ok, 0xE100FFF5u},
      {"verify, no block for three digits", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "123"}}, {},
       {}, ok, fail},
      {"change", QEMJOB_JOB_CHANGEPIN, {ref, pin, {QEMJOB_NP_NEWPIN, "1234"}}, {},
       {"0024008110" + kBlock123456 + kBlock1234}, ok, ok},
      {"first PIN, no block for the new PIN", QEMJOB_JOB_SETPIN,
       {ref, pin, {QEMJOB_NP_NEWPIN, "1234567890123"}}, {}, {}, fail, 0},
      {"unblock, not blocked", QEMJOB_JOB_UNBLOCKPIN, {ref, pin, {QEMJOB_NP_NEWPIN, "1234"}},
       {{"6985"}}, {"002C008110" + kBlock123456 + kBlock1234}, ok, 0xE100FFF5u},
      {"unblock, pad", QEMJOB_JOB_UNBLOCKPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {},
       {"R:20190100095207020600002C0081"}, ok, ok},
  });
}

// DoJob's answer and the status are checked apart: a refusal by the card leaves DoJob at QEM_S_OK
// with a failed status, whereas a command that could not be carried makes DoJob itself fail and
// leaves the status 0.
TEST(HealthProfessionalCard, SignAndDecipher) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  const Item sha1{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha1Info))};
  const Item cert{QEMJOB_NP_TOKEN_CERTIFICATE, Base64(Der(std::string(kCardCertDer)))};
  // The PKCS #1 block that mode 1 builds for a 2048-bit key: 2 bytes, 218 of FF, a 00 and the
  // 35-byte DigestInfo, 256 together. The certificate supplies the key length, so mode 1 is
  // refused without one.
  const std::string block = "0001" + Repeat("FF", 256 - 3 - 35) + "00" + kSha1Info;
  // The lengths are in bytes, the strings in hex and so twice as long: substr(0, 256) below is 128
  // bytes, half of c256.
  const std::string c128 = Repeat("5A", 128), c256 = Repeat("5B", 256), c300 = Repeat("5C", 300);
  auto in = [](const std::string& hex) { return Item{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(hex))}; };
  // The length bytes follow from the padding indicator put before the data. 128 bytes make 129, or
  // 81 hex; 300 make 301, or 012D, with 012C for the answer. In a chain only the first half
  // carries the indicator, so the halves are 81 and 80 hex long. 255 bytes are refused. An empty
  // sign mode is turned down before the precommands go out.
  RunCases(Staged("qem1dhba"), {
      {"mode 0: PSO HASH, then the signature", QEMJOB_JOB_SIGN,
       {sha1, {QEMJOB_NP_SIGN_MODE, "0"}, {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {},
       {"00A4000C", "002A90A0169014" + kSha1Hash, "002A9E9A00"}, ok, ok},
      {"mode 0: hash refused, no signature", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "0"}},
       {{"6A80"}}, {"002A90A0169014" + kSha1Hash}, ok, fail},
      {"mode 0: signature list not carried", QEMJOB_JOB_SIGN,
       {sha1, {QEMJOB_NP_SIGN_MODE, "0"}, {QEMJOB_NP_SIGN_PRECOMMANDS, "002241B6"}}, {{"", 0}},
       {"002241B6"}, fail, 0},
      {"mode 0: not a 20-byte hash", QEMJOB_JOB_SIGN, {in(kSha256Info), {QEMJOB_NP_SIGN_MODE, "0"}},
       {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"mode 2", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "2"}}, {{"C0FFEE9000"}},
       {"002A9E9A23" + kSha1Info + "00"}, ok, ok},
      {"mode 88", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "88"}}, {{"63C3"}},
       {"0088000023" + kSha1Info + "00"}, ok, 0xA1000003u},
      {"mode 1: chained halves", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "1"}, cert}, {},
       {"102A80868100" + block.substr(0, 256), "002A808680" + block.substr(256) + "00"}, ok, ok},
      {"mode 1: first half refused", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "1"}, cert},
       {{"6982"}}, {"102A80868100" + block.substr(0, 256)}, ok, fail},
      {"mode 1: no certificate", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "1"}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"empty mode", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {}, {},
       QEM_E_NOT_SUPPORTED, fail},
      {"decipher, 300 bytes extended", QEMJOB_JOB_DECIPHER, {in(c300)}, {{"31329000"}},
       {"002A808600012D81" + c300 + "012C"}, ok, ok},
      {"decipher, 128 bytes", QEMJOB_JOB_DECIPHER, {in(c128)}, {}, {"002A80868181" + c128 + "00"},
       ok, ok},
      {"decipher mode 0, 128 bytes", QEMJOB_JOB_DECIPHER, {in(c128), {QEMJOB_NP_DECIPHER_MODE, "0"}},
       {}, {"002A80868181" + c128 + "80"}, ok, ok},
      {"decipher mode 0, a modulus' worth", QEMJOB_JOB_DECIPHER,
       {in(c256), cert, {QEMJOB_NP_DECIPHER_MODE, "0"}}, {}, {"002A808600010100" + c256 + "0100"},
       ok, ok},
      {"decipher mode 0, longer than 255 without a key", QEMJOB_JOB_DECIPHER,
       {in(c256), {QEMJOB_NP_DECIPHER_MODE, "0"}}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"decipher mode 1", QEMJOB_JOB_DECIPHER, {in(c256), {QEMJOB_NP_DECIPHER_MODE, "1"},
        {QEMJOB_NP_DECIPHER_PRECOMMANDS, "002241B8"}}, {},
       {"002241B8", "102A80868100" + c256.substr(0, 256), "002A808680" + c256.substr(256) + "00"},
       ok, ok},
      {"decipher mode 2, wrong PIN state", QEMJOB_JOB_DECIPHER,
       {in(c128), {QEMJOB_NP_DECIPHER_MODE, "2"}}, {{"6982"}}, {"002A80868181" + c128 + "00"}, ok,
       fail},
      {"decipher, 255 bytes", QEMJOB_JOB_DECIPHER, {in(Repeat("5C", 255))}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"decipher, unknown mode", QEMJOB_JOB_DECIPHER, {in(c128), {QEMJOB_NP_DECIPHER_MODE, "3"}},
       {}, {}, QEM_E_NOT_SUPPORTED, fail},
  });
}

TEST(HealthProfessionalCard, RecognitionSerialAndNames) {
  CardOsModule m("qem1dhba");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_NAME), "qem1dhba.dll");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_INFO), "Heilberufsausweis");
  // The STARCOS 3.5 ATR is also the health professional card's; recognition tells them apart.
  EXPECT_EQ(AtrAnswer(m, "3BD996FF8131FE458031B8738601E0810522"), 5u);
  EXPECT_EQ(AtrAnswer(m, "3B9F1881B1FE451F0700640412B03331B17396219B059000AF"), 2u);
  std::vector<std::string> sent;
  // One accepted selection is enough; the second application is tried only after the first was
  // refused, as the next calls show.
  EXPECT_EQ(Recognise(m, {{"9000"}}, &sent), QEM_S_OK);
  EXPECT_EQ(sent, (std::vector<std::string>{"00A4040C06D27600014602"}));
  EXPECT_EQ(Recognise(m, {{"6A82"}, {"9000"}}, &sent), QEM_S_OK);
  EXPECT_EQ(sent, (std::vector<std::string>{"00A4040C06D27600014602", "00A4040C06D27600004002"}));
  EXPECT_EQ(Recognise(m, {{"6A82"}, {"6A82"}}, &sent), 0u);

  // The serial is what follows tag and length, as hex. In the short read the length says ten bytes
  // but five came, and those five are the serial; with nothing after the length the call fails.
  struct {
    const char* name;
    std::string answer, serial;
    DWORD rc;
  } cases[] = {
      {"EF.GDO", "5A0A80276001011234567890" "9000", "80276001011234567890", QEM_S_OK},
      {"short read", "5A0A8027600101" "6282", "8027600101", QEM_S_OK},
      {"only tag and length", "5A00" "9000", "", QEM_E_EXCEPTION},
  };
  for (const auto& c : cases) {
    g_stub.sent.clear();
    // The first two answers serve the selections, the third the read of the file.
    g_stub.script.assign({Answer{"9000"}, Answer{"9000"}, Answer{c.answer}});
    DWORD rc = 0;
    EXPECT_EQ(SerialOf(m, &rc), c.serial) << c.name;
    EXPECT_EQ(rc, c.rc) << c.name;
    // An ASSERT because the next line takes the third command by index.
    ASSERT_EQ(g_stub.sent.size(), 3u) << c.name;
    EXPECT_EQ(g_stub.sent[2].hex, "00B00000FF") << c.name;
  }
  LONG job = 0, status = 0;
  EXPECT_EQ(m->SetJob(I4(0x01000205u), 0, &job, &status), QEM_E_NOT_SUPPORTED);
  // The job is opened only for two calls that must be refused, one without a place for the status
  // and one with an item the module does not take.
  job = m.Open(QEMJOB_JOB_SIGN);
  EXPECT_EQ(m->DoJob(job, I4(0), 0, nullptr), QEM_E_NULL_POINTER);
  EXPECT_EQ(m->SetData(job, I4(QEMJOB_NP_TOKEN_CONTAINER), I4(1), 0, nullptr), QEM_E_NOT_SUPPORTED);
  LONG discard = 0;
  m->CloseJob(job, 0, &discard);
}

// Unlike the professional card, this one has no PIN file step: the status is asked with class 80,
// then with class 00 if the card knows the class or the instruction not. Any other answer, such as
// 63C2, settles it with one command.
TEST(HealthInsuranceCard, JobsRecognitionAndVersionRecords) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "01"};
  const Item sha1{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha1Info))};
  const std::string c256 = Repeat("5B", 256), c128 = Repeat("5A", 128);
  // The same command twice but for the padding indicator. 0101 hex is 257, the indicator and 256
  // bytes; 0100 asks for 256 back.
  const std::string long00 = "002A808600010100" + c256 + "0100";
  const std::string long81 = "002A808600010181" + c256 + "0100";
  // Indicator 81 is tried only after 6A80, and a second 6A80 ends the job. A decipher mode is
  // refused even before the precommands are sent, and reference FF is answered without asking the
  // card.
  RunCases(Staged("qem1degk"), {
      {"status, class 80 unknown", QEMJOB_JOB_CHECKPIN, {ref}, {{"6E00"}, {"63C3"}},
       {"80200001", "00200001"}, ok, 0x21000003u},
      {"status, instruction unknown both ways", QEMJOB_JOB_CHECKPIN, {ref}, {{"6D00"}, {"6D00"}},
       {"80200001", "00200001"}, ok, 0x21000003u},
      {"status by class 80", QEMJOB_JOB_CHECKPIN, {ref}, {{"63C2"}}, {"80200001"}, ok, 0xA1000002u},
      {"status, no PIN", QEMJOB_JOB_CHECKPIN, {{QEMJOB_NP_PIN_REFERENCE, "FF"}}, {}, {}, ok,
       0x21000003u},
      {"status, STARCOS35_ is no reference here", QEMJOB_JOB_CHECKPIN,
       {{QEMJOB_NP_PIN_REFERENCE, "STARCOS35_81"}}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"verify", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "123456"}}, {{"63C3"}},
       {"0020000108" + kBlock123456}, ok, 0xA1000003u},
      {"empty sign mode is mode 2", QEMJOB_JOB_SIGN, {sha1}, {}, {"002A9E9A23" + kSha1Info + "00"},
       ok, ok},
      {"mode 0: list not carried", QEMJOB_JOB_SIGN,
       {sha1, {QEMJOB_NP_SIGN_MODE, "0"}, {QEMJOB_NP_SIGN_PRECOMMANDS, "002241B6"}}, {{"", 0}},
       {"002241B6"}, fail, 0},
      {"decipher, 6A80 then indicator 81", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c256))}}, {{"6A80"}, {"31329000"}}, {long00, long81},
       ok, ok},
      {"decipher short, refused twice", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}}, {{"6A80"}, {"6A80"}},
       {"002A80868100" + c128 + "00", "002A80868181" + c128 + "00"}, fail, 0},
      {"decipher with a mode", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}, {QEMJOB_NP_DECIPHER_MODE, "0"},
        {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {}, {}, fail, fail},
      {"decipher, empty input", QEMJOB_JOB_DECIPHER, {}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
  });

  CardOsModule m("qem1degk");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_NAME), "qem1degk.dll");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_INFO), "Gesundheitskarte");
  EXPECT_EQ(AtrAnswer(m, "3B9F1881B1FE451F03006402B2660531F073F7B18000900043"), 5u);
  // This module turns down the ATR that the professional card's module accepts.
  EXPECT_EQ(AtrAnswer(m, "3BD996FF8131FE458031B8738601E0810522"), static_cast<DWORD>(-1));
  std::vector<std::string> sent;
  // There is a single application to try, so one refusal settles it.
  EXPECT_EQ(Recognise(m, {{"6A82"}}, &sent), 0u);
  EXPECT_EQ(sent, (std::vector<std::string>{"00A4040C06D27600000102"}));
  EXPECT_EQ(Recognise(m, {{"9000"}}, &sent), QEM_S_OK);

  // Each of the four records ends in a semicolon, also when it could not be read, so a value keeps
  // its place in the text. Record 4 is left empty although it brought data, because its status is
  // 6282; the serial's file is read more leniently.
  struct {
    const char* name;
    std::vector<Answer> answers;
    std::string text;
  } cases[] = {
      {"four records", {{"01020304059000"}, {"11121314159000"}, {"6A83"}, {"2122232425" "6282"}},
       "0102030405;1112131415;;;"},
      {"no file", {{"6A82"}, {"6A82"}, {"6A82"}, {"6A82"}}, ";;;;"},
  };
  for (const auto& c : cases) {
    g_stub.sent.clear();
    g_stub.script.assign(c.answers.begin(), c.answers.end());
    VARIANT out;
    VariantInit(&out);
    LONG status = 0;
    // Reading succeeds even when no record can be had; the caller sees that only from the empty
    // fields.
    EXPECT_EQ(m->GetData(static_cast<LONG>(0x800012A0u), I4(7), kQemHostCallFlag, &out, &status),
              QEM_S_OK) << c.name;
    // Anything but a string counts as empty, so bstrVal is not read when it was never set.
    EXPECT_EQ(out.vt == VT_BSTR ? Narrow(out.bstrVal) : std::string(), c.text) << c.name;
    VariantClear(&out);
    std::vector<std::string> reads;
    for (const Sent& s : g_stub.sent) reads.push_back(s.hex);
    // A refused record does not stop the reading: all four are asked for in both cases.
    EXPECT_EQ(reads, (std::vector<std::string>{"00B2018405", "00B2028405", "00B2038405", "00B2048405"}))
        << c.name;
  }
}

}  // namespace

namespace {

// The kernel offers a card to the modules by ascending order key: the health cards before the
// STARCOS 3.5 module whose ATR the professional card shares.
TEST(CardOsOrderKeys, HealthCardsComeFirst) {
  // A lower key comes earlier, so 0x2000 goes before 0x4000 and both before 0x8000. The modules
  // that share 0x8000 get no order among themselves from it.
  const struct {
    const char* module;
    DWORD order;
  } rows[] = {{"qem1dhba", 0x2000}, {"qem1degk", 0x4000}, {"qem1cm44", 0x8000},
              {"qem1cm43", 0x8000}, {"qem1seccos", 0x8000}, {"qem1tcos3x2", 0x8000},
              {"qem1acos", 0x8000}, {"qem1mic21", 0x8000}};
  for (const auto& r : rows) {
    CardOsModule m(r.module);
    EXPECT_EQ(m->m_info.dwOrder, r.order) << r.module;
  }
}

}  // namespace

namespace {

// Unblocking a PIN that is not blocked tells the user so through the suite's message box (on
// stderr without a screen); other answers show nothing.
TEST(HealthProfessionalCard, UnblockOfAPinNotBlockedTellsTheUser) {
  CardOsModule m("qem1dhba");
  // 6985 is the card's answer for a PIN that is not blocked; 63C1 stands for the other refusals
  // and must stay silent.
  for (const char* sw : {"6985", "63C1"}) {
    const LONG job = m.Open(QEMJOB_JOB_UNBLOCKPIN);
    m.Text(job, QEMJOB_NP_PIN_REFERENCE, "81");
    m.Text(job, QEMJOB_NP_PIN, "87654321");
    m.Text(job, QEMJOB_NP_NEWPIN, "1234");
    g_stub.sent.clear();
    g_stub.script.assign({Answer{sw}});
    LONG status = 0;
    // Captured around DoJob alone and fetched again in the same pass, since gtest allows only one
    // capture of stderr at a time.
    testing::internal::CaptureStderr();
    // The refusal shows in the status, not here: DoJob succeeds for both answers.
    EXPECT_EQ(m->DoJob(job, I4(0), 0, &status), QEM_S_OK) << sw;
    const std::string log = testing::internal::GetCapturedStderr();
    const bool shown =
        log.find("PIN konnte nicht gesetzt werden, da sie noch nicht blockiert ist") != std::string::npos;
    // Compared as two truth values, so a message missing for 6985 and one shown for 63C1 both
    // fail.
    EXPECT_EQ(shown, std::string(sw) == "6985") << sw << ": " << log;
    EXPECT_EQ(static_cast<DWORD>(status), std::string(sw) == "6985" ? 0xE100FFF5u : 0xA1000001u);
    LONG discard = 0;
    m->CloseJob(job, 0, &discard);
  }
}

}  // namespace
