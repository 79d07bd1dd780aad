// The CardOS M4.4 and M4.3B modules: the bytes each job sends and the job status the card's
// answers give.
#include "modules/cardos/tests/stub_token.h"

namespace {

// AtrsNamesSerialAndJobTypes hands this ATR and the next one to both modules. Each module must
// answer 1 for its own and -1 for the other, so that one release never claims a card of the other.
const std::string kAtr44 = "3BD21802C10A31FE58C80D51";
const std::string kAtr43 = "3BF2180002C10A31FE58C80874";
// The PIN status job looks for a pattern somewhere in the answer to 00CA018800. With these bytes
// and 9000 it goes on to 00200081. With A003 and 9000, or with these bytes and 6A88, it stops
// after the first command and reports 0x21000003.
const std::string kPinObjects = "A00BE10901040701C8088F0101";  // the pattern inside other data
// Stands behind the semicolon in the container text of the sign cases. There it selects the form
// hashed on the card; it is not itself among the commands those cases expect.
const std::string kSelect = "00A4040C06D27600006601";

// A case lists the job type, its items, the scripted answers, the commands expected, the return
// code and the job status. A refusal by the card leaves the return code ok and goes into the
// status: 63C2 becomes 0xA1000002, with the tries left in the last digit, and 6983 becomes
// 0xE1401002. The answer {"", 0} fails the job itself and leaves status 0.
TEST(CardOsM4, PinJobs) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  // The reference becomes the last header byte, as in 00200081. With three tries left the status
  // job gives 0x21000003 without the top bit, while a failed verify gives 0xA1000003. 6A81 also
  // differs: three tries for the status job, a plain failure for verify.
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"};
  // Digits go out as ASCII behind a one-byte length, so 123456 is 06 and 313233343536, and 256
  // digits cannot be sent. Change sends just the new PIN; unblock joins both values, 8 + 6 = 14
  // digits, hence 0E. The PIN "*" moves the entry to the pad, whose command ends with the card's
  // header 00200081. Unblock has no pad form and is refused with nothing sent.
  RunCases(Staged("qem1cm44"), {
      {"status, no PIN objects", QEMJOB_JOB_CHECKPIN, {ref}, {{"A0039000"}}, {"00CA018800"}, ok,
       0x21000003u},
      {"status, GET DATA refused", QEMJOB_JOB_CHECKPIN, {ref}, {{kPinObjects + "6A88"}},
       {"00CA018800"}, ok, 0x21000003u},
      {"status, two tries", QEMJOB_JOB_CHECKPIN, {ref}, {{kPinObjects + "9000"}, {"63C2"}},
       {"00CA018800", "00200081"}, ok, 0xA1000002u},
      {"status, three tries", QEMJOB_JOB_CHECKPIN, {ref}, {{kPinObjects + "9000"}, {"63C3"}},
       {"00CA018800", "00200081"}, ok, 0x21000003u},
      {"status, verified", QEMJOB_JOB_CHECKPIN, {ref}, {{kPinObjects + "9000"}, {"9000"}},
       {"00CA018800", "00200081"}, ok, fail},
      {"status, 6A81", QEMJOB_JOB_CHECKPIN, {ref}, {{kPinObjects + "9000"}, {"6A81"}},
       {"00CA018800", "00200081"}, ok, 0x21000003u},
      {"status, VERIFY not carried", QEMJOB_JOB_CHECKPIN, {ref},
       {{kPinObjects + "9000"}, {"", 0}}, {"00CA018800", "00200081"}, fail, 0},
      {"verify", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "123456"}}, {},
       {"0020008106313233343536"}, ok, ok},
      {"verify, wrong PIN with three tries left", QEMJOB_JOB_VERIFYPIN,
       {ref, {QEMJOB_NP_PIN, "123456"}}, {{"63C3"}}, {"0020008106313233343536"}, ok, 0xA1000003u},
      {"verify, blocked", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "1234"}}, {{"6983"}},
       {"002000810431323334"}, ok, 0xE1401002u},
      {"verify, 6A81", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "1234"}}, {{"6A81"}},
       {"002000810431323334"}, ok, fail},
      {"verify, pad", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {{"6401"}},
       {"R:20180100085206010600200081"}, ok, 0xE100FFF5u},
      {"verify, PIN longer than Lc", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, std::string(256, '1')}},
       {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"change, new PIN only", QEMJOB_JOB_CHANGEPIN,
       {ref, {QEMJOB_NP_PIN, "111111"}, {QEMJOB_NP_NEWPIN, "654321"}}, {{"6985"}},
       {"0024018106363534333231"}, ok, 0xE1401000u},
      {"change, pad", QEMJOB_JOB_CHANGEPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {{"6400"}},
       {"R:2019010009520701060000240081"}, ok, 0xE100FFF6u},
      {"unblock", QEMJOB_JOB_UNBLOCKPIN,
       {ref, {QEMJOB_NP_PIN, "12345678"}, {QEMJOB_NP_NEWPIN, "654321"}}, {{"63C1"}},
       {"002C00810E3132333435363738363534333231"}, ok, 0xA1000001u},
      {"unblock, pad: no command", QEMJOB_JOB_UNBLOCKPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {}, {},
       QEM_E_NOT_SUPPORTED, fail},
  });
}

// A given mode fixes the command form. Without one the other items decide: a container naming the
// application leads to the hash form 002A9E9A, a certificate to the raw form 002A8086, and SHA-1
// with neither is a parameter error. An unknown mode is refused before even the pre-commands go
// out.
TEST(CardOsM4, SignForms) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  // The input is the whole DigestInfo of 35 bytes. The forms hashed on the card send just its
  // 20-byte hash, length 14 in hex, whereas plain PSO_CDS sends its input unparsed, 51 bytes as
  // length 33.
  const Item sha1{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha1Info))};
  const Item onCard{QEMJOB_NP_TOKEN_CONTAINER, "3F00;" + kSelect};
  const Item cert{QEMJOB_NP_TOKEN_CERTIFICATE, Base64(Der(std::string(kCardCertDer)))};
  const std::string sha256Info = kSha256Info;
  const std::string input51 = Repeat("33", 51);
  // The PKCS #1 v1.5 block for a 2048-bit key: 35 bytes of DigestInfo leave 256 - 3 - 35 = 218
  // bytes of FF. At least eight are required, so 245 bytes of input is the limit and the case with
  // 246 is refused. One 00 byte goes ahead of the block in the command, hence the extended length
  // 000101, 257.
  const std::string rawSha1 = "0001" + Repeat("FF", 256 - 3 - 35) + "00" + kSha1Info;
  const std::string rawSha256 = "0001" + Repeat("FF", 256 - 3 - 51) + "00" + sha256Info;
  // The named modes keep one order: pre-commands, 00220301, sign pre-commands, signature. The
  // empty mode sends no 00220301. 63C3 carries a count and gives 0xA1000003, while 6300 has none
  // and gives the general failure. Status 9000 without answer bytes fails the job, as there is no
  // signature to return.
  RunCases(Staged("qem1cm43"), {
      {"empty mode, SHA-1 hashed on card", QEMJOB_JOB_SIGN, {sha1, onCard}, {{"C0FFEE9000"}},
       {"002A9E9A14" + kSha1Hash + "00"}, ok, ok},
      {"empty mode, SHA-256 hashed on card", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(sha256Info))}, onCard}, {},
       {"002A9E9A20" + kHash + "00"}, ok, ok},
      {"empty mode, SHA-1 raw with its certificate", QEMJOB_JOB_SIGN,
       {sha1, cert, {QEMJOB_NP_SIGN_PRECOMMANDS, "00A4000C"}}, {},
       {"00A4000C", "002A808600010100" + rawSha1 + "0100"}, ok, ok},
      {"empty mode, SHA-1 raw without a key length", QEMJOB_JOB_SIGN,
       {sha1, {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"empty mode, SHA-256 without the application", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(sha256Info))}, {QEMJOB_NP_PRECOMMANDS, "00A4000C"}},
       {}, {}, fail, fail},
      {"PSO_CDS after MSE RESTORE, pre-commands twice", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input51))}, {QEMJOB_NP_SIGN_MODE, "PSO_CDS"},
        {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {},
       {"00A4000C", "00A4000C", "00220301", "002A9E9A33" + input51 + "00"}, ok, ok},
      {"PSO_CDS, wrong PIN state", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input51))}, {QEMJOB_NP_SIGN_MODE, "PSO_CDS"}},
       {{"9000"}, {"63C3"}}, {"00220301", "002A9E9A33" + input51 + "00"}, ok, 0xA1000003u},
      {"PSO_CDS, 63 00", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input51))}, {QEMJOB_NP_SIGN_MODE, "PSO_CDS"}},
       {{"9000"}, {"6300"}}, {"00220301", "002A9E9A33" + input51 + "00"}, ok, fail},
      {"PSO_CDS, MSE RESTORE not carried", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input51))}, {QEMJOB_NP_SIGN_MODE, "PSO_CDS"}},
       {{"", 0}}, {"00220301"}, fail, 0},
      {"PSO_CDS;DSI_SHA1", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "PSO_CDS;DSI_SHA1"},
        {QEMJOB_NP_SIGN_PRECOMMANDS, "002241B603830101"}}, {},
       {"00220301", "002241B603830101", "002A9E9A14" + kSha1Hash + "00"}, ok, ok},
      {"raw, no certificate: 2048 bits", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(sha256Info))}, {QEMJOB_NP_SIGN_MODE, "002a8086"}},
       {}, {"00220301", "002A808600010100" + rawSha256 + "0100"}, ok, ok},
      {"raw, input too long for the block", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("01", 246)))},
        {QEMJOB_NP_SIGN_MODE, "002A8086"}}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"raw, unreadable certificate", QEMJOB_JOB_SIGN,
       {sha1, {QEMJOB_NP_SIGN_MODE, "002A8086"}, {QEMJOB_NP_TOKEN_CERTIFICATE, Base64(BytesOfHex("3003020101"))}},
       {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"unknown mode", QEMJOB_JOB_SIGN,
       {sha1, {QEMJOB_NP_SIGN_MODE, "PSO_CDS;DSI_SHA256"}, {QEMJOB_NP_PRECOMMANDS, "00A4000C"}},
       {}, {}, QEM_E_NOT_SUPPORTED, fail},
      {"no answer bytes", QEMJOB_JOB_SIGN, {sha1, onCard}, {{"", 0x9000}},
       {"002A9E9A14" + kSha1Hash + "00"}, fail, 0},
  });
}

// The cryptogram follows one extra 00 byte, so the length field is its size plus one: 128 bytes
// give 81 in hex, and 256 need the extended form 000101. 255 bytes would need 256, more than one
// length byte holds. A refusal such as 6A80 fails the call with status 0, unlike the refusals in
// the sign cases.
TEST(CardOsM4, DecipherForms) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  const std::string c128 = Repeat("5A", 128), c256 = Repeat("5B", 256);
  const Item cert{QEMJOB_NP_TOKEN_CERTIFICATE, Base64(Der(std::string(kCardCertDer)))};
  // The decipher pre-command 002241B8 goes after 00220301, because a restore replaces the security
  // environment that earlier commands have set.
  RunCases(Staged("qem1cm44"), {
      {"128 bytes", QEMJOB_JOB_DECIPHER, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}},
       {{"9000"}, {"31329000"}}, {"00220301", "002A80868100" + c128 + "80"}, ok, ok},
      {"256 bytes, extended, with pre-commands", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c256))}, cert, {QEMJOB_NP_DECIPHER_MODE, "PSO_DEC"},
        {QEMJOB_NP_PRECOMMANDS, "00A4000C"}, {QEMJOB_NP_DECIPHER_PRECOMMANDS, "002241B8"}},
       {{"9000"}, {"6A88"}}, {"00A4000C", "00220301", "002241B8", "002A808600010100" + c256 + "0100"},
       ok, ok},
      {"257 bytes against a 2048-bit key", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("5B", 257)))}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"refused by the card", QEMJOB_JOB_DECIPHER, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}},
       {{"9000"}, {"6A80"}}, {"00220301", "002A80868100" + c128 + "80"}, fail, 0},
      {"empty input", QEMJOB_JOB_DECIPHER, {}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"255 bytes: Lc would wrap to 00", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("5B", 255)))}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"mode that only begins with PSO_DEC", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}, {QEMJOB_NP_DECIPHER_MODE, "PSO_DEC2"},
        {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {}, {}, fail, fail},
  });
}

TEST(CardOsM4, AtrsNamesSerialAndJobTypes) {
  CardOsModule m44("qem1cm44"), m43("qem1cm43");
  EXPECT_EQ(ModuleText(m44, QEMJOB_NP_MODULE_NAME), "qem1cm44.dll");
  EXPECT_EQ(ModuleText(m44, QEMJOB_NP_MODULE_INFO), "CardOS M4.4");
  EXPECT_EQ(ModuleText(m43, QEMJOB_NP_MODULE_NAME), "qem1cm43.dll");
  EXPECT_EQ(ModuleText(m43, QEMJOB_NP_MODULE_INFO), "CardOS M4.3B");
  EXPECT_EQ(AtrAnswer(m44, kAtr44), 1u);
  EXPECT_EQ(AtrAnswer(m44, kAtr43), static_cast<DWORD>(-1));
  EXPECT_EQ(AtrAnswer(m43, kAtr43), 1u);
  EXPECT_EQ(AtrAnswer(m43, kAtr44), static_cast<DWORD>(-1));

  LONG job = 0, status = 0;
  EXPECT_EQ(m44->SetJob(I4(QEMJOB_JOB_SETPIN), 0, &job, &status), QEM_E_NOT_SUPPORTED);

  // The serial number is bytes 9 to 16 of exactly 32. The second case drops the first byte, two
  // hex digits, and expects an empty serial instead of one read a byte too far along.
  const std::string chip = "0102030405060708" "1122334455667788" + Repeat("00", 16);
  struct {
    const char* name;
    std::string answer;
    std::string serial;
    DWORD rc;
  } cases[] = {
      {"32 data bytes", chip + "9000", "1122334455667788", QEM_S_OK},
      {"31 data bytes", chip.substr(2) + "9000", "", 0u},
      {"refused", chip + "6A88", "", 0u},
  };
  for (const auto& c : cases) {
    // g_stub is shared by all cases, so the record of sent commands is emptied and the script
    // replaced before each call. Otherwise sent[0] would still be the first case's command.
    g_stub.sent.clear();
    g_stub.script.assign({Answer{c.answer}});
    DWORD rc = 0;
    EXPECT_EQ(SerialOf(m43, &rc), c.serial) << c.name;
    EXPECT_EQ(rc, c.rc) << c.name;
    ASSERT_EQ(g_stub.sent.size(), 1u) << c.name;
    EXPECT_EQ(g_stub.sent[0].hex, "00CA018100") << c.name;
  }
}

}  // namespace
