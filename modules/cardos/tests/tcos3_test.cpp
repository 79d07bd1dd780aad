// The TCOS 3 module: PINs as text, the first PIN over the transport value, the hash out of a
// DigestInfo, the two decipher forms.
#include "modules/cardos/tests/stub_token.h"

namespace {

// A row lists the job, its inputs, the card's replies in order, the commands expected and two
// statuses. An empty command list means the job must be refused before anything is sent, as for
// unblocking with the PIN text "*", which verify, change and first PIN accept as pad entry.
TEST(Tcos3, PinJobs) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"};
  // PIN text travels as ASCII behind a one-byte length: "1234" becomes 04 31323334, and a change
  // sends old and new PIN joined under 08. A first PIN follows six transport bytes, so six digits
  // give 0C, while 250 digits would need 256, one more than the byte holds. The last digit of 63C3
  // is the tries left and returns in the status: 0x21000003 for a query, 0xA1000003 for a failed
  // verify.
  RunCases(Staged("qem1tcos3x2"), {
      {"status, verified", QEMJOB_JOB_CHECKPIN, {ref}, {{"9000"}}, {"00200081"}, ok, fail},
      {"status, three tries", QEMJOB_JOB_CHECKPIN, {ref}, {{"63C3"}}, {"00200081"}, ok, 0x21000003u},
      {"status, blocked", QEMJOB_JOB_CHECKPIN, {ref}, {{"6983"}}, {"00200081"}, ok, 0xE1401002u},
      {"verify, wrong PIN with three tries left", QEMJOB_JOB_VERIFYPIN,
       {ref, {QEMJOB_NP_PIN, "1234"}}, {{"63C3"}}, {"002000810431323334"}, ok, 0xA1000003u},
      {"verify, pad", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {},
       {"R:20180100085206010600200081"}, ok, ok},
      {"change", QEMJOB_JOB_CHANGEPIN, {ref, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "5678"}},
       {}, {"00240081083132333435363738"}, ok, ok},
      {"change, pad", QEMJOB_JOB_CHANGEPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {{"6401"}},
       {"R:2019010009520701060000240081"}, ok, 0xE100FFF5u},
      {"unblock, new PIN only", QEMJOB_JOB_UNBLOCKPIN,
       {ref, {QEMJOB_NP_PIN, "12345678"}, {QEMJOB_NP_NEWPIN, "123456"}}, {{"63C2"}},
       {"002C028106313233343536"}, ok, 0xA1000002u},
      {"unblock, pad", QEMJOB_JOB_UNBLOCKPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {}, {}, fail, fail},
      {"first PIN from the transport value", QEMJOB_JOB_SETPIN,
       {ref, {QEMJOB_NP_NEWPIN, "123456"}}, {}, {"002400810CC35AC35AC35A313233343536"}, ok, ok},
      {"first PIN, pad", QEMJOB_JOB_SETPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {{"6400"}},
       {"R:2019010016521401" "0C0C00240081" "0C" "C35AC35AC35A" "000000000000"}, ok, 0xE100FFF6u},
      {"first PIN too long for Lc", QEMJOB_JOB_SETPIN,
       {ref, {QEMJOB_NP_NEWPIN, std::string(250, '1')}}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
  });
}

// The card must get the bare 32-byte hash (length 20) without the DigestInfo around it. Input one
// byte short of a whole DigestInfo has to fail with no command sent.
TEST(Tcos3, SignAndDecipher) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  const Item info{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha256Info))};
  // The mode is the command header itself, and its case matters: the lower-case row is refused
  // before its pre-command goes out.
  const Item mode{QEMJOB_NP_SIGN_MODE, "002A9E9A"};
  const std::string c256 = Repeat("5B", 256), c128 = Repeat("5A", 128);
  // Deciphering puts a 00 byte before the cryptogram and counts it in the length: 128 bytes give
  // 81, 256 give 0101. A fifth mode byte 00 goes with the extended form; without it, 257 bytes
  // exceed the one-byte length.
  RunCases(Staged("qem1tcos3x2"), {
      {"SHA-256 DigestInfo", QEMJOB_JOB_SIGN, {info, mode, {QEMJOB_NP_PRECOMMANDS, "00A4000C"},
        {QEMJOB_NP_SIGN_PRECOMMANDS, "002241B6"}}, {{"9000"}, {"9000"}, {"C0FFEE9000"}},
       {"00A4000C", "002241B6", "002A9E9A20" + kHash + "00"}, ok, ok},
      {"refused 6A88", QEMJOB_JOB_SIGN, {info, mode}, {{"6A88"}}, {"002A9E9A20" + kHash + "00"}, 0,
       0xE100FFF3u},
      {"wrong PIN state", QEMJOB_JOB_SIGN, {info, mode}, {{"63C3"}}, {"002A9E9A20" + kHash + "00"},
       0, fail},
      {"mode in lower case", QEMJOB_JOB_SIGN, {info, {QEMJOB_NP_SIGN_MODE, "002a9e9a"},
        {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {}, {}, QEM_E_NOT_SUPPORTED, fail},
      {"not a DigestInfo", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kHash))}, mode},
       {}, {}, fail, fail},
      {"DigestInfo longer than its input", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha256Info.substr(0, kSha256Info.size() - 2)))}, mode},
       {}, {}, fail, fail},
      {"decipher, extended", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c256))}, {QEMJOB_NP_DECIPHER_MODE, "002A808600"}},
       {{"31329000"}}, {"002A808600010100" + c256 + "0000"}, ok, ok},
      {"decipher, short", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}, {QEMJOB_NP_DECIPHER_MODE, "002A8086"}},
       {{"6985"}}, {"002A80868100" + c128 + "00"}, ok, 0xE1401000u},
      {"decipher, short form too long", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c256))}, {QEMJOB_NP_DECIPHER_MODE, "002A8086"}},
       {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"decipher, no mode", QEMJOB_JOB_DECIPHER, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))},
        {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {}, {}, QEM_E_NOT_SUPPORTED, fail},
  });

  CardOsModule m("qem1tcos3x2");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_NAME), "qem1tcos3x2.dll");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_INFO), "TCOS 3.x V2");
  EXPECT_EQ(AtrAnswer(m, "3B9F968131FE9D0064" "1122" "030431C073F701D0009000" "EE"), 1u);
  // One byte differs from the ATR above, 01 for 00 before the closing EE, and that alone turns the
  // match into -1.
  EXPECT_EQ(AtrAnswer(m, "3B9F968131FE9D0064" "1122" "030431C073F701D0009001" "EE"),
            static_cast<DWORD>(-1));
  LONG job = 0, status = 0;
  EXPECT_EQ(m->SetJob(I4(0x01000205u), 0, &job, &status), QEM_E_NOT_SUPPORTED);
  job = m.Open(QEMJOB_JOB_CHECKPIN);
  // The job has just been opened, so this checks the null status pointer and not a bad handle.
  EXPECT_EQ(m->DoJob(job, I4(0), 0, nullptr), QEM_E_NULL_POINTER);
  LONG discard = 0;
  m->CloseJob(job, 0, &discard);
}

}  // namespace
