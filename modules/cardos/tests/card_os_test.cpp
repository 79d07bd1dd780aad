// The card-OS modules as the kernel sees them: the frame's export checks, and the APDUs each job
// sends to a stub token interface with the card's answers scripted per command.
#include <dlfcn.h>

#include <openssl/evp.h>

#include "modules/cardos/tests/stub_token.h"
#include "testing/command.h"
#include "testing/scope_exit.h"

namespace {

// The tests read this ATR against two modules: qem1spk35 knows it as its second entry and answers
// 2, while qem1spk34 does not know it and answers -1.
const std::vector<BYTE> kAtr35 = BytesOfHex("3BD996FF8131FE458031B8738601E0810522");

// ---- the frame

TEST(CardOsFrame, UninitialisedModuleRefusesAndShortRecordLeavesItSo) {
  // A private copy, so this process holds one module instance that was never initialised.
  const fs::path copy = qem::testing::FreshTempPath("fresh") / "qem1spk35_fresh.so";
  // The copy goes to a path of its own because dlopen hands back the library already loaded when
  // it is asked for the same file again, and that one may have been initialised by another test.
  qem::testing::ReplaceWithCopy(Staged("qem1spk35"), copy);
  void* lib = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto init = reinterpret_cast<CqemModule::InitializeProc>(dlsym(lib, "initialize"));
  auto setJob = reinterpret_cast<CqemModule::SetJobProc>(dlsym(lib, "SetJob"));
  auto fin = reinterpret_cast<CqemModule::FinalizeProc>(dlsym(lib, "finalize"));
  LONG job = 0, status = 0;
  // The job type is one the module supports, since the same call succeeds at the end of the test.
  // The refusal therefore comes from the missing initialisation alone.
  EXPECT_EQ(setJob(I4(QEMJOB_JOB_VERIFYPIN), 0, &job, &status), QEM_E_NOT_INITIALIZED);
  tagSqemModuleInfo info{};
  // 19 is one byte short of the 20 that is accepted below. The refused call must leave no trace:
  // dwOrder stays at the zero from the value initialisation, and SetJob still answers that the
  // module is not initialised.
  info.cbSize = 19;
  EXPECT_EQ(init(&info), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(info.dwOrder, 0u);
  EXPECT_EQ(setJob(I4(QEMJOB_JOB_VERIFYPIN), 0, &job, &status), QEM_E_NOT_INITIALIZED);
  EXPECT_EQ(init(nullptr), QEM_E_NULL_POINTER);
  info.cbSize = 20;
  // The flags are set to a recognisable value because initialize fills in dwOrder but must hand
  // dwFlags back as the caller left it.
  info.dwFlags = 0x1234;
  EXPECT_EQ(init(&info), QEM_S_OK);
  EXPECT_EQ(info.dwOrder, 0x8000u);
  EXPECT_EQ(info.dwFlags, 0x1234u);
  EXPECT_EQ(fin(), QEM_S_OK);
  EXPECT_EQ(setJob(I4(QEMJOB_JOB_VERIFYPIN), 0, &job, &status), QEM_S_OK);  // finalize keeps it
  dlclose(lib);
}

TEST(CardOsFrame, JobTypesAtrNamesAndClosedHandles) {
  CardOsModule m("qem1spk35");
  // 0x55 and 0x66 are marker values. SetJob refuses the job type, and the two checks after it
  // prove that a refused call writes neither output.
  LONG job = 0x55, status = 0x66;
  EXPECT_EQ(m->SetJob(I4(QEMJOB_JOB_SETPIN), 0, &job, &status), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(job, 0x55);
  EXPECT_EQ(status, 0x66);
  EXPECT_EQ(m->SetJob(I4(QEMJOB_JOB_CHECKPIN), 0, nullptr, &status), QEM_E_NULL_POINTER);

  // An unblock job can be opened on this module but does nothing. DoJob returns 0 rather than
  // QEM_S_OK, and no command reaches the token. Status starts at 5 so that the 0 found afterwards
  // must have been written by DoJob.
  job = m.Open(QEMJOB_JOB_UNBLOCKPIN);
  g_stub.sent.clear();
  status = 5;
  EXPECT_EQ(m->DoJob(job, I4(0), 0, &status), 0u);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(g_stub.sent.empty());

  // ATR check, at module level and on a job (which keeps its token handle).
  std::vector<BYTE> shorter(kAtr35.begin(), kAtr35.end() - 1);
  // This VARIANT is copied into the table below together with its string pointer, so the string
  // belongs to the table entry and is freed there by VariantClear. Clearing text as well would
  // free it twice.
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = Wide("3BD9");
  struct AtrCase {
    const char* name;
    VARIANT value;
    DWORD expected;
  } atrCases[] = {
      {"second entry", Bytes(kAtr35), 2u},
      {"signtrust", Bytes(BytesOfHex("3BDD96FF8131FE4580595369676E74727573748105A5")), 1u},
      {"one byte short", Bytes(shorter), static_cast<DWORD>(-1)},
      {"empty", Bytes({}), static_cast<DWORD>(-2)},
      {"text", text, QEM_E_INVALID_PARAMETER},
  };
  // At module level the result is the position of the ATR in the module's list counted from 1, -1
  // for one that is not listed and -2 for an empty one. The entry cut by one byte gets -1, so a
  // matching beginning is not enough. With a job handle the same property is accepted whatever the
  // value, even the text that the module level refuses.
  for (auto& c : atrCases) {
    EXPECT_EQ(m->SetData(0, I4(QEMJOB_NP_SC_ATR), c.value, 0, nullptr), c.expected) << c.name;
    EXPECT_EQ(m->SetData(job, I4(QEMJOB_NP_SC_ATR), c.value, 0, nullptr), QEM_S_OK) << c.name;
    VariantClear(&c.value);
  }
  // The ATR is accepted on both paths, so this unknown property id shows that the leniency of the
  // job path covers the value and not the id.
  EXPECT_EQ(m->SetData(0, I4(0x80001999u), I4(1), 0, nullptr), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(m->SetData(job, I4(0x80001999u), I4(1), 0, nullptr), QEM_E_NOT_SUPPORTED);

  // Names at module level.
  DWORD rc = 0;
  status = 0;
  EXPECT_EQ(GetText(*m, 0, 0, 0, I4(QEMJOB_NP_MODULE_INFO), &status, &rc), "STARCOS 3.5");
  EXPECT_EQ(rc, 0u);
  EXPECT_EQ(static_cast<DWORD>(status), QEM_S_OK);
  EXPECT_EQ(GetText(*m, 0, 0, 0, I4(QEMJOB_NP_MODULE_NAME), &status, &rc), "qem1spk35.dll");
  // For an unknown name the refusal must arrive twice, as the return value and in the status,
  // because a caller may look at either.
  GetText(*m, 0, 0, 0, I4(0xC0000009u), &status, &rc);
  EXPECT_EQ(rc, QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(static_cast<DWORD>(status), QEM_E_NOT_SUPPORTED);

  // A closed job is unknown to every export.
  LONG discard = 0;
  // CloseJob answers 1 for a job it closed and -1 for one it no longer knows. The other exports
  // differ in how they report the dead handle: SetData says bad handle, DoJob says invalid
  // parameter, and DoJob keeps to that answer even when the status pointer is null.
  EXPECT_EQ(m->CloseJob(job, 0, &discard), 1u);
  EXPECT_EQ(m->SetData(job, I4(QEMJOB_NP_PIN), I4(0), 0, nullptr), QEM_E_BAD_HANDLE);
  EXPECT_EQ(m->DoJob(job, I4(0), 0, &status), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(m->CloseJob(job, 0, &discard), static_cast<DWORD>(-1));
  EXPECT_EQ(m->DoJob(job, I4(0), 0, nullptr), QEM_E_INVALID_PARAMETER);
}

// The PIN block is 8 bytes: a first byte of 2 and the number of digits, then the digits two to a
// byte, then F as filling. 123456 has 6 digits and gives 26 12 34 56 and four FF, while twelve
// digits give 2C, six bytes of digits and one FF. Lengths 3 and 13 lie just outside the range and
// are refused.
TEST(CardOsFrame, PinBlockAndStatusTables) {
  BYTE block[8];
  ASSERT_TRUE(qem::cardos::PinBlock("123456", block));
  EXPECT_EQ(HexOf(block, 8), "26123456FFFFFFFF");
  ASSERT_TRUE(qem::cardos::PinBlock("123456789012", block));
  EXPECT_EQ(HexOf(block, 8), "2C123456789012FF");
  EXPECT_FALSE(qem::cardos::PinBlock("123", block));
  EXPECT_FALSE(qem::cardos::PinBlock("1234567890123", block));

  using qem::cardos::StatusColumn;
  // One status word can mean different things depending on the command it answers, so each row
  // carries three expected results. 6984 has a meaning of its own only after a verify and 6985
  // only after a change or signature. In the other columns both fall back to 0xE100FFFF, the
  // result for status words without an entry.
  struct Row {
    WORD sw;
    DWORD pinStatus, verify, changeOrSign;
  } rows[] = {
      {0x9000, 0x21000003u, 0x21000001u, 0x21000001u},
      {0x9001, 0xE100FFFFu, 0xE100FFFFu, 0xE100FFFFu},
      {0x63C3, 0x21000003u, 0xA1000003u, 0xA1000003u},  // after a PIN: a wrong PIN
      {0x63C2, 0xA1000002u, 0xA1000002u, 0xA1000002u},
      {0x63C5, 0x21000003u, 0xA1000005u, 0xA1000005u},
      {0x6300, 0xA1000000u, 0xE100FFFFu, 0xE100FFFFu},
      {0x6400, 0xE100FFFFu, 0xE100FFF6u, 0xE100FFF6u},
      {0x6401, 0xE100FFFFu, 0xE100FFF5u, 0xE100FFF5u},
      {0x6983, 0xE1401002u, 0xE1401002u, 0xE1401002u},
      {0x6984, 0xE100FFFFu, 0xE1401000u, 0xE100FFFFu},
      {0x6985, 0xE100FFFFu, 0xE100FFFFu, 0xE1401000u},
      {0x62C1, 0xE1401000u, 0xE1401000u, 0xE100FFFFu},
      {0x62C5, 0xE1401000u, 0xE1401000u, 0xE100FFFFu},
      {0x6A82, 0xE100FFFFu, 0xE100FFFFu, 0xE100FFFFu},
  };
  // The status word is split as it arrives from the card: 0x63C2 becomes sw1 0x63 and sw2 0xC2,
  // whose low digit 2 is the number of tries left and ends up in 0xA1000002. In the PinStatus
  // column a count of 3 or 5 reads as an unused PIN, 0x21000003, whereas Verify reports the count
  // itself.
  for (const Row& r : rows) {
    const BYTE sw1 = r.sw >> 8, sw2 = r.sw & 0xFF;
    EXPECT_EQ(qem::cardos::MapStatus(StatusColumn::PinStatus, sw1, sw2), r.pinStatus) << std::hex << r.sw;
    EXPECT_EQ(qem::cardos::MapStatus(StatusColumn::Verify, sw1, sw2), r.verify) << std::hex << r.sw;
    EXPECT_EQ(qem::cardos::MapStatus(StatusColumn::ChangeOrSign, sw1, sw2), r.changeOrSign) << std::hex << r.sw;
  }
}

TEST(CardOsFrame, TransmitRefusesWhatIsNoCardAnswer) {
  CardOsModule m("qem1spk35");  // binds the stub
  CqemCardChannel channel(&g_tokenInterface, 7);
  const BYTE apdu[] = {0x00, 0x20, 0x00, 0x81};
  // The size of 4 is what the cases turn on: two data bytes and the status word just fit, and one
  // data byte more must be refused instead of being cut off.
  BYTE response[4];
  BYTE sw1 = 0, sw2 = 0;
  struct Case {
    const char* name;
    Answer answer;
    LONG result;
    DWORD length;
  } cases[] = {
      {"answer fits", {"01029000"}, 0, 4},
      {"larger than the buffer", {"0102039000"}, static_cast<LONG>(QEM_E_EXCEPTION), 0},
      {"not carried", {"", 0}, static_cast<LONG>(QEM_E_EXCEPTION), 0},
      {"refused by the kernel", {"", static_cast<LONG>(QEM_E_BAD_HANDLE)},
       static_cast<LONG>(QEM_E_BAD_HANDLE), 0},
  };
  // length is both input and output, so it has to be set to the buffer size again for each case.
  // After a success it counts the status word too, which makes 01 02 90 00 four bytes. After a
  // failure it is 0, so a caller cannot take old buffer contents for an answer.
  for (const Case& c : cases) {
    g_stub.script = {c.answer};
    DWORD length = sizeof response;
    EXPECT_EQ(channel.Transmit(apdu, sizeof apdu, response, &length, &sw1, &sw2), c.result) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
  }
  // A channel on token handle 0 can be constructed. The refusal comes only when something is
  // transmitted.
  CqemCardChannel noToken(&g_tokenInterface, 0);
  DWORD length = sizeof response;
  EXPECT_EQ(noToken.Transmit(apdu, sizeof apdu, response, &length, &sw1, &sw2),
            static_cast<LONG>(QEM_E_INVALID_PARAMETER));

  // A list ends early with result 0 when a command is refused, and the commands after it are not
  // sent. What counts is the first status byte: 90 12 lets the list go on, while 9F 10 and 6A 82
  // stop it. An empty list succeeds without sending anything.
  struct ListCase {
    const char* list;
    std::vector<Answer> answers;
    std::vector<std::string> sent;
    LONG result;
  } lists[] = {
      {"00A4000C;00B00000", {}, {"00A4000C", "00B00000"}, static_cast<LONG>(QEM_S_OK)},
      {"00A4000C,00B00000;00B00001", {}, {"00A4000C", "00B00000", "00B00001"}, static_cast<LONG>(QEM_S_OK)},
      // The next "," is looked for first: "A;B" is one item, and not hex.
      {"00A4000C;00B00000,00B00001", {}, {}, static_cast<LONG>(QEM_E_INVALID_PARAMETER)},
      {"00A4000C,00B00000", {{"6A82"}}, {"00A4000C"}, 0},
      {"00A4000C,00B00000", {{"9F10"}}, {"00A4000C"}, 0},
      {"00A4000C,00B00000", {{"9012"}}, {"00A4000C", "00B00000"}, static_cast<LONG>(QEM_S_OK)},
      {"", {}, {}, static_cast<LONG>(QEM_S_OK)},
  };
  // Rows without scripted answers rely on the stub's own answer to an unscripted command, which
  // the channel takes as success. The record of sent commands is cleared first, so that each
  // comparison sees the commands of its own list only.
  for (const ListCase& c : lists) {
    g_stub.sent.clear();
    g_stub.script.assign(c.answers.begin(), c.answers.end());
    const LONG result = channel.TransmitList(c.list);
    EXPECT_EQ(result, c.result) << c.list;
    std::vector<std::string> sent;
    for (const Sent& s : g_stub.sent) sent.push_back(s.hex);
    EXPECT_EQ(sent, c.sent) << c.list;
  }
}

// The number is read by selecting the master file, selecting EF 2F02 and reading it. Tag 5A with
// length 0A holds 10 bytes, hence 20 digits. A number starting with 8949 loses its last digit and
// has 19, one starting with 8948 keeps all 20. Without the tag, the whole content is returned as
// hex, even when the read ended with 6282.
TEST(CardOsFrame, SerialNumberFromEf2F02) {
  CardOsModule m("qem1spk35");
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    std::string serial;  // empty: nothing answered
  } cases[] = {
      {"8949 cut to 19", {{"9000"}, {"9000"}, {"5A0A89490123456789012345" "9000"}, {"6B00"}},
       "8949012345678901234"},
      {"8948 whole", {{"9000"}, {"9000"}, {"5A0A89480123456789012345" "9000"}, {"6B00"}},
       "89480123456789012345"},
      {"no 5A: the whole file", {{"9000"}, {"9000"}, {"0102" "6282"}}, "0102"},
      {"no EF", {{"9000"}, {"6A82"}}, ""},
  };
  for (const Case& c : cases) {
    g_stub.sent.clear();
    g_stub.script.assign(c.answers.begin(), c.answers.end());
    VARIANT out;
    // The type must start out empty, because a file that cannot be selected is recognised below by
    // out not having become a string.
    VariantInit(&out);
    LONG status = 0;
    const DWORD rc = m->GetData(static_cast<LONG>(QEMJOB_NP_SC_NAME), I4(7),
                                kQemHostCallFlag, &out, &status);
    EXPECT_EQ(rc, c.serial.empty() ? 0u : QEM_S_OK) << c.name;
    EXPECT_EQ(out.vt == VT_BSTR ? Narrow(out.bstrVal) : "", c.serial) << c.name;
    VariantClear(&out);
    // This has to be an ASSERT: the next two lines index the list of sent commands, and a shorter
    // list would be read past its end.
    ASSERT_GE(g_stub.sent.size(), 2u);
    EXPECT_EQ(g_stub.sent[0].hex, "00A4000C");
    EXPECT_EQ(g_stub.sent[1].hex, "00A4020C022F02");
    // When the card has no such file, the sequence ends after the second select, so there is no
    // read command to compare.
    if (g_stub.sent.size() > 2) {
      EXPECT_EQ(g_stub.sent[2].hex, "00B000007D");
    }
  }
}

// ---- STARCOS 3.5 command sequences

TEST(Starcos35, PinJobs) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"};
  // Format 1 sends the digits as ASCII, so 1234 becomes 04 31 32 33 34. Format 5 sends the 8-byte
  // PIN block. A format of 2 is refused before anything goes to the card.
  const Item plain{QEMJOB_NP_PIN_FORMAT, "1"}, block{QEMJOB_NP_PIN_FORMAT, "5"};
  // Each row gives the job type, the properties to set, the scripted answers, the commands
  // expected, the return value of DoJob and the job's status. A card that refuses the PIN still
  // gives QEM_S_OK as the return value, with the reason in the status. A PIN of * leaves the entry
  // to the PIN pad, and the expected command then starts with R: and carries the card command
  // without the digits. Its byte after 52 06 is 01 for plain digits and 02 for the block.
  RunCases(Staged("qem1spk35"), {
      {"status 9000", QEMJOB_JOB_CHECKPIN, {ref}, {{"9000"}}, {"00200081"}, ok, 0x21000003u},
      {"status 63C5", QEMJOB_JOB_CHECKPIN, {ref}, {{"63C5"}}, {"00200081"}, ok, 0x21000003u},
      {"status 63C2", QEMJOB_JOB_CHECKPIN, {ref}, {{"63C2"}}, {"00200081"}, ok, 0xA1000002u},
      {"status 6300", QEMJOB_JOB_CHECKPIN, {ref}, {{"6300"}}, {"00200081"}, ok, 0xA1000000u},
      {"verify plain", QEMJOB_JOB_VERIFYPIN, {ref, plain, {QEMJOB_NP_PIN, "1234"}}, {},
       {"002000810431323334"}, ok, ok},
      {"verify wrong, 3 left", QEMJOB_JOB_VERIFYPIN, {ref, plain, {QEMJOB_NP_PIN, "1234"}},
       {{"63C3"}}, {"002000810431323334"}, ok, 0xA1000003u},
      {"verify blocked", QEMJOB_JOB_VERIFYPIN, {ref, plain, {QEMJOB_NP_PIN, "1234"}},
       {{"6983"}}, {"002000810431323334"}, ok, 0xE1401002u},
      {"verify block", QEMJOB_JOB_VERIFYPIN, {ref, block, {QEMJOB_NP_PIN, "123456"}}, {},
       {"002000810826123456FFFFFFFF"}, ok, ok},
      {"verify block short PIN", QEMJOB_JOB_VERIFYPIN, {ref, block, {QEMJOB_NP_PIN, "123"}}, {},
       {}, QEM_E_INVALID_PARAMETER, fail},
      {"verify pad plain", QEMJOB_JOB_VERIFYPIN, {ref, plain, {QEMJOB_NP_PIN, "*"}}, {},
       {"R:20180100085206010600200081"}, ok, ok},
      {"verify pad cancelled", QEMJOB_JOB_VERIFYPIN, {ref, block, {QEMJOB_NP_PIN, "*"}},
       {{"6401"}}, {"R:20180100085206020600200081"}, ok, 0xE100FFF5u},
      {"verify format 2", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN_FORMAT, "2"}, {QEMJOB_NP_PIN, "1234"}},
       {}, {}, QEM_E_NOT_SUPPORTED, 0},
      {"verify not carried", QEMJOB_JOB_VERIFYPIN, {ref, plain, {QEMJOB_NP_PIN, "1234"}},
       {{"", 0}}, {"002000810431323334"}, fail, 0},
      {"change plain", QEMJOB_JOB_CHANGEPIN,
       {ref, plain, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "567890"}}, {{"6985"}},
       {"002400810A31323334353637383930"}, ok, 0xE1401000u},
      {"change block", QEMJOB_JOB_CHANGEPIN,
       {ref, block, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "567890"}}, {},
       {"0024008110241234FFFFFFFFFF26567890FFFFFFFF"}, ok, ok},
      {"change block new PIN short", QEMJOB_JOB_CHANGEPIN,
       {ref, block, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "56"}}, {}, {}, fail, 0},
      {"change pad", QEMJOB_JOB_CHANGEPIN, {ref, block, {QEMJOB_NP_PIN, "*"}}, {},
       {"R:2019010009520702060000240081"}, ok, ok},
  });
}

// Sign and decipher report a card's refusal differently. A refused signature returns QEM_S_OK with
// QEM_E_EXCEPTION as the status, whereas a refused decipher returns QEM_E_EXCEPTION and leaves the
// status at 0. Callers have to look at both values.
TEST(Starcos35, SignAndDecipher) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  // The two lengths sit on either side of a choice in the default mode. After the same 00 22 41 B6
  // command, 36 bytes go out with 00 88 00 86 and length 24, while 35 bytes go out with 00 2A 9E
  // 9A and length 23. The DigestInfo of 51 bytes takes the second way as well, so it is not a
  // matter of being longer.
  const std::string input36 = Repeat("11", 36), input35 = Repeat("22", 35);
  const std::string info = Base64(BytesOfHex(kSha256Info));
  // The raw and decipher modes take the key length from this certificate. The row without it
  // expects the same 256-byte block, so 2048 bits are assumed when no certificate is set.
  const Item cert{QEMJOB_NP_TOKEN_CERTIFICATE, Base64(Der(std::string(kCardCertDer)))};
  // This is the PKCS#1 block for a 256-byte modulus: 00 01, then 256 - 3 - 51 = 202 bytes FF, then
  // 00 and the 51-byte DigestInfo. The command puts one more 00 in front, so its extended length
  // is 01 01, or 257. At least 11 bytes are lost to the padding, which is why an input of 246
  // bytes is refused while 245 would be the limit.
  std::string rawBlock = "0001" + Repeat("FF", 256 - 3 - 51) + "00" + kSha256Info;
  std::string cryptogram = Repeat("5A", 256);
  // The mode is checked before the pre-commands go out, so the unknown mode sends nothing although
  // a pre-command is set. Once they are running, a refusal ends only its own list: after 6A82 the
  // command 00A40001 is dropped, but the separate signing pre-command and the signature still
  // follow. In PSS mode the digest is taken out of the DigestInfo and only its 32 bytes are sent.
  // An input whose digest is not recognised goes out whole, after a shorter 00 22 command.
  RunCases(Staged("qem1spk35"), {
      {"default, 36 bytes", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input36))}},
       {{"9000"}, {"C0FFEE9000"}}, {"002241B60489021323", "0088008624" + input36 + "00"}, ok, ok},
      {"default, 35 bytes", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input35))}},
       {}, {"002241B60489021323", "002A9E9A23" + input35 + "00"}, ok, ok},
      {"default, DigestInfo", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, info}},
       {}, {"002241B60489021323", "002A9E9A33" + kSha256Info + "00"}, ok, ok},
      {"MSE refused", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, info}}, {{"6A88"}},
       {"002241B60489021323"}, ok, fail},
      {"PIN not verified", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, info}}, {{"9000"}, {"6982"}},
       {"002241B60489021323", "002A9E9A33" + kSha256Info + "00"}, ok, fail},
      {"PSS, SHA-256", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "PKCS#1-PSS"}}, {},
       {"002241B6058903133330", "002A9E9A20" + kHash + "00"}, ok, ok},
      {"PSS, unknown digest", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input35))}, {QEMJOB_NP_SIGN_MODE, "PKCS#1-PSS"}},
       {}, {"002241B60489021333", "002A9E9A23" + input35 + "00"}, ok, ok},
      {"AUT", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "AUT"}}, {},
       {"0088008133" + kSha256Info + "00"}, ok, ok},
      {"raw without certificate", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "002a8086"}}, {},
       {"002A808600010100" + rawBlock + "0100"}, ok, ok},
      {"raw with a 2048-bit certificate", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "002A8086"}, cert}, {},
       {"002A808600010100" + rawBlock + "0100"}, ok, ok},
      {"raw longer than N - 11", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("01", 246)))}, {QEMJOB_NP_SIGN_MODE, "002A8086"}},
       {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"unknown mode", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "PSS"}, {QEMJOB_NP_PRECOMMANDS, "00A4000C"}},
       {}, {}, QEM_E_NOT_SUPPORTED, fail},
      {"pre-commands, refused part-way", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "AUT"},
        {QEMJOB_NP_PRECOMMANDS, "00A4000C,00A40001"}, {QEMJOB_NP_SIGN_PRECOMMANDS, "00A40002"}},
       {{"6A82"}}, {"00A4000C", "00A40002", "0088008133" + kSha256Info + "00"}, ok, ok},
      {"no answer bytes", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "AUT"}},
       {{"", 0x9000}}, {"0088008133" + kSha256Info + "00"}, fail, 0},
      {"decipher short", QEMJOB_JOB_DECIPHER, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input35))}},
       {{"31329000"}}, {"002A80862400" + input35 + "23"}, ok, ok},
      // 255 bytes and the padding indicator do not fit one length byte (it would wrap to 00).
      {"decipher 255 in extended length", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("5A", 255)))}},
       {{"31329000"}}, {"002A808600010000" + Repeat("5A", 255) + "00FF"}, ok, ok},
      {"decipher 256 with 2048-bit certificate", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(cryptogram))}, cert, {QEMJOB_NP_DECIPHER_MODE, "PSO_DEC"}},
       {{"31329000"}}, {"002A808600010100" + cryptogram + "0100"}, ok, ok},
      {"decipher refused by the card", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input35))}}, {{"6A80"}},
       {"002A80862400" + input35 + "23"}, fail, 0},
      {"decipher longer than N", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("5A", 257)))}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"decipher empty", QEMJOB_JOB_DECIPHER, {}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"decipher mode lower case", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input35))}, {QEMJOB_NP_DECIPHER_MODE, "pso_dec"}},
       {}, {}, QEM_E_NOT_SUPPORTED, fail},
  });
}

TEST(Starcos34, PinStatusByClass80AndSigningWithoutMse) {
  const DWORD ok = QEM_S_OK;
  // The prefix of 15 bytes and the 20-byte hash make 35 bytes, length 23 in the commands below.
  // Length 14 in a row therefore shows that the module has cut the input down to the hash.
  const std::string sha1Info = "3021300906052B0E03021A05000414" + Repeat("CD", 20);
  const std::string info = Base64(BytesOfHex(sha1Info));
  // This module asks for the PIN status with class 80 and sends no 00 22 command of its own before
  // a signature. Whatever environment the key needs must come from the caller's pre-commands, as
  // in the row that sends 002241B60489021323. The DSI_SHA1 and PSS modes send the bare hash, the
  // empty mode and PSO_CDS the whole DigestInfo.
  RunCases(Staged("qem1spk34"), {
      {"status", QEMJOB_JOB_CHECKPIN, {{QEMJOB_NP_PIN_REFERENCE, "81"}}, {{"9000"}}, {"80200081"},
       ok, 0x21000003u},
      {"DSI SHA-1", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "PSO_CDS;DSI_SHA1"}},
       {}, {"002A9E9A14" + Repeat("CD", 20) + "00"}, ok, ok},
      {"PSS", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "PKCS#1-PSS"}},
       {}, {"002A9E9A14" + Repeat("CD", 20) + "00"}, ok, ok},
      {"empty mode", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, info}}, {},
       {"002A9E9A23" + sha1Info + "00"}, ok, ok},
      {"PSO_CDS after pre-commands", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "PSO_CDS"}, {QEMJOB_NP_SIGN_PRECOMMANDS, "002241B60489021323"}},
       {}, {"002241B60489021323", "002A9E9A23" + sha1Info + "00"}, ok, ok},
      {"unknown mode", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, info}, {QEMJOB_NP_SIGN_MODE, "0"}}, {},
       {}, QEM_E_NOT_SUPPORTED, QEM_E_EXCEPTION},
  });
  CardOsModule m("qem1spk34");
  DWORD rc = 0;
  LONG status = 0;
  EXPECT_EQ(GetText(*m, 0, 0, 0, I4(QEMJOB_NP_MODULE_INFO), &status, &rc), "STARCOS 3.4");
  platform::OwnedVariant atr = platform::OwnedVariant::Adopt(Bytes(kAtr35));
  EXPECT_EQ(m->SetData(0, I4(QEMJOB_NP_SC_ATR), atr.Get(), 0, nullptr), static_cast<DWORD>(-1));
}

// A private copy of qem1spk32 with its settings file beside it.
// A copy of qem1spk32 beside its own settings file, in a folder of its own per caller: a copy
// that is loaded must not be written over.
fs::path Starcos32WithSettings(const std::string& ini, const char* name = "spk32") {
  const fs::path folder = qem::testing::FreshTempPath(name);
  qem::testing::ReplaceWithCopy(Staged("qem1spk32"), folder / "qem1spk32.so");
  // The settings file has the module's name and lies in the same folder. It is written before the
  // path is returned, so it is in place when the caller loads the module.
  WriteWholeFile(folder / "qem1spk32.ini", ini);
  return folder / "qem1spk32.so";
}

TEST(Starcos32, PinProbeKeyReferenceAndPaddingChoice) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  // Reference FF stands for a key without a PIN. The status job then answers that no PIN is used
  // without asking the card, and the verify job sends only 00 20 00 FF without the digits it was
  // given.
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"}, none{QEMJOB_NP_PIN_REFERENCE, "FF"};
  // The module takes the key reference 84 03 80 84 00 out of this pre-command and builds its own
  // command around it, adding 80 01 45 for PSS. The length grows from 05 to 08. The pre-command
  // itself is not sent when it stands alone. In a longer list it is sent as given, and its
  // reference is still used.
  const Item keyRef{QEMJOB_NP_SIGN_PRECOMMANDS, "002241B6058403808400"};
  const Item hashOnCard{QEMJOB_NP_SIGN_MODE, "0"};
  // With the SHA-1 hash of 20 bytes the hash command has length 16 and the data 90 14 and the
  // hash. The 32 bytes of SHA-256 give length 22 and 90 20.
  const std::string sha1Hash = Repeat("CD", 20);
  const Item sha256{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha256Info))};
  const Item sha1{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex("3021300906052B0E03021A05000414" + sha1Hash))};
  const std::string cds = "002A9E9A00";
  // Both digests are set to PSS, but only SHA-256 leads to the two 00 22 commands. For SHA-1 the
  // module goes straight to the hash and signature commands. A padding set on the job replaces the
  // one from the settings only if the job's digest name fits the input: with SHA256 named and a
  // SHA-1 input it is ignored. Verify first sends a probe without data. An answer of 6984 to it
  // ends the job, while 63C3 lets the PIN follow, and the second answer decides the status.
  RunCases(Starcos32WithSettings("[Padding]\nSHA256=PKCS#1-PSS\nSHA1=PKCS#1-PSS\n"), {
      {"status, no PIN", QEMJOB_JOB_CHECKPIN, {none}, {}, {}, ok, 0x21000003u},
      {"status 63C0", QEMJOB_JOB_CHECKPIN, {ref}, {{"63C0"}}, {"00200081"}, ok, 0xE1401002u},
      {"verify, no PIN", QEMJOB_JOB_VERIFYPIN, {none, {QEMJOB_NP_PIN, "123456"}}, {},
       {"002000FF"}, ok, 0x21000003u},
      {"verify, probe 6984", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "123456"}}, {{"6984"}},
       {"00200081"}, ok, 0xE100FFF5u},
      {"verify, wrong PIN", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "123456"}},
       {{"63C3"}, {"63C2"}}, {"00200081", "002000810826123456FFFFFFFF"}, ok, 0xA1000002u},
      {"verify, pad", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {},
       {"00200081", "R:20180100085206020600200081"}, ok, ok},
      {"sign SHA-256, PSS by settings", QEMJOB_JOB_SIGN, {sha256, hashOnCard, keyRef}, {},
       {"002241AA0489021430", "002241B6088403808400800145", "002A90A0229020" + kHash, cds}, ok, ok},
      {"sign SHA-1, PSS has no list", QEMJOB_JOB_SIGN, {sha1, hashOnCard, keyRef}, {},
       {"002A90A0169014" + sha1Hash, cds}, ok, ok},
      {"job padding for its digest", QEMJOB_JOB_SIGN,
       {sha256, hashOnCard, keyRef, {QEMJOB_NP_ALGDIGEST, "SHA256"}, {QEMJOB_NP_ALGSIGNATURE, "ISO 9796-2 DINSIG"}},
       {}, {"002241AA0489021430", "002241B6088403808400800141", "002A90A0229020" + kHash, cds}, ok, ok},
      {"job padding of another digest", QEMJOB_JOB_SIGN,
       {sha1, hashOnCard, keyRef, {QEMJOB_NP_ALGDIGEST, "SHA256"}, {QEMJOB_NP_ALGSIGNATURE, "ISO 9796-2 DINSIG"}},
       {}, {"002A90A0169014" + sha1Hash, cds}, ok, ok},
      {"key reference in a longer list", QEMJOB_JOB_SIGN,
       {sha256, hashOnCard, {QEMJOB_NP_SIGN_PRECOMMANDS, "002241B6058403808500,00A4000C"}}, {},
       {"002241B6058403808500", "00A4000C", "002241AA0489021430", "002241B6088403808500800145",
        "002A90A0229020" + kHash, cds}, ok, ok},
      {"PSO HASH refused ends the job", QEMJOB_JOB_SIGN, {sha256, hashOnCard, keyRef},
       {{"9000"}, {"9000"}, {"6A80"}},
       {"002241AA0489021430", "002241B6088403808400800145", "002A90A0229020" + kHash}, ok, fail},
      {"no key reference", QEMJOB_JOB_SIGN, {sha256, hashOnCard}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"raw without certificate", QEMJOB_JOB_SIGN, {sha256, {QEMJOB_NP_SIGN_MODE, "1"}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"unknown mode", QEMJOB_JOB_SIGN, {sha256, {QEMJOB_NP_SIGN_MODE, "2"}}, {}, {},
       QEM_E_NOT_SUPPORTED, fail},
      {"decipher 256", QEMJOB_JOB_DECIPHER, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("5A", 256)))}},
       {{"31329000"}}, {"002A808600010181" + Repeat("5A", 256) + "0100"}, ok, ok},
      {"decipher PSO_DEC", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("5A", 16)))}, {QEMJOB_NP_DECIPHER_MODE, "PSO_DEC"}},
       {}, {}, QEM_E_NOT_SUPPORTED, fail},
      {"first setting: nothing", QEMJOB_JOB_SETPIN, {ref}, {}, {}, 0, 0},
  });
}

TEST(Starcos32, SignJobLogLines) {
  const std::string log = TempPath("cardos.log");
  // The log is compared as a whole at the end, so lines left from an earlier run would make the
  // test fail.
  fs::remove(log);
  // The variable has to be set before RunCases loads the module and runs the jobs that are to be
  // logged.
  setenv("QEM_CARDOS_LOG", log.c_str(), 1);
  const Item keyRef{QEMJOB_NP_SIGN_PRECOMMANDS, "002241B6058403808400"};
  const Item sha256{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha256Info))};
  const Item sha1{QEMJOB_NP_INPUTDATA,
                  Base64(BytesOfHex("3021300906052B0E03021A05000414" + Repeat("CD", 20)))};
  const std::string cds = "002A9E9A00";
  // Only SHA-256 has a padding in these settings, which is what makes the padding line appear for
  // the first job and not for the second.
  RunCases(Starcos32WithSettings("[Padding]\nSHA256=PKCS#1-PSS\n", "spk32log"), {
      {"SHA-256: its padding too", QEMJOB_JOB_SIGN, {sha256, {QEMJOB_NP_SIGN_MODE, "0"}, keyRef}, {},
       {"002241AA0489021430", "002241B6088403808400800145", "002A90A0229020" + kHash, cds},
       QEM_S_OK, QEM_S_OK},
      {"SHA-1 with the job's digest name and no padding: no list", QEMJOB_JOB_SIGN,
       {sha1, {QEMJOB_NP_SIGN_MODE, "0"}, keyRef, {QEMJOB_NP_ALGDIGEST, "SHA1"}}, {},
       {"002A90A0169014" + Repeat("CD", 20), cds},
       QEM_S_OK, QEM_S_OK},
      {"refused mode: logged all the same", QEMJOB_JOB_SIGN, {sha256, {QEMJOB_NP_SIGN_MODE, "2"}},
       {}, {}, QEM_E_NOT_SUPPORTED, QEM_E_EXCEPTION},
  });
  // The environment belongs to the whole process, so leaving the variable set would make later
  // tests write to this log too.
  unsetenv("QEM_CARDOS_LOG");
  // Each signing job writes a line with its mode and the digest name set on the job, which is
  // empty when none was set. The digest found in the input is not shown there, as the first line
  // proves. The line comes before the mode is judged, since the refused mode 2 has one too, and
  // the padding follows only where one was found.
  EXPECT_EQ(ReadFileOrEmpty(log),
            "SigCmd: 0 AlgDigest: \r\nPadding: PKCS#1-PSS\r\n"
            "SigCmd: 0 AlgDigest: SHA1\r\n"
            "SigCmd: 2 AlgDigest: \r\n");
}

TEST(Starcos32, FrameDifferences) {
  CardOsModule m("qem1spk32");
  EXPECT_EQ(m->m_info.dwOrder, 0x2000u);
  const LONG job = m.Open(QEMJOB_JOB_SIGN);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = Wide("c");
  EXPECT_EQ(m->SetData(job, I4(QEMJOB_NP_TOKEN_CONTAINER), text, 0, nullptr), QEM_E_NOT_SUPPORTED);
  VariantClear(&text);
  // The job is open here, and the null status pointer is reported as such.
  EXPECT_EQ(m->DoJob(job, I4(0), 0, nullptr), QEM_E_NULL_POINTER);
  platform::OwnedVariant atr = platform::OwnedVariant::Adopt(
      Bytes(BytesOfHex("3B9F9681B1FE451F070064051EB20031B0739621DB0590005C")));
  EXPECT_EQ(m->SetData(0, I4(QEMJOB_NP_SC_ATR), atr.Get(), 0, nullptr), 1u);
  // Unlike qem1spk35, this module keeps all 20 digits of a number starting with 8949. If the card
  // refuses, it returns QEM_E_EXCEPTION, where the other module returns 0. It also names the
  // master file in its first command, 00 A4 00 0C 02 3F 00.
  struct Case {
    std::vector<Answer> answers;
    DWORD rc;
    std::string serial;
  } cases[] = {
      {{{"9000"}, {"9000"}, {"5A0A89490123456789012345" "9000"}}, QEM_S_OK, "89490123456789012345"},
      {{{"6A82"}}, QEM_E_EXCEPTION, "<none>"},
  };
  for (const Case& c : cases) {
    g_stub.sent.clear();
    g_stub.script.assign(c.answers.begin(), c.answers.end());
    LONG status = 0;
    DWORD rc = 0;
    EXPECT_EQ(GetText(*m, static_cast<LONG>(QEMJOB_NP_SC_NAME), 0, kQemHostCallFlag, I4(7),
                      &status, &rc),
              c.serial);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(g_stub.sent[0].hex, "00A4000C023F00");
  }
  // The record still holds the commands of the last case only, because the loop clears it each
  // time. A refused first select must end the reading there, without trying the file.
  EXPECT_EQ(g_stub.sent.size(), 1u);
  LONG discard = 0;
  m->CloseJob(job, 0, &discard);
}

TEST(Spk23, FixedFieldsAndProprietaryCommands) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  // PINs go out as ASCII in a field filled with zero bytes, so 123456 becomes 31 32 33 34 35 36 00
  // 00. Verify uses 8 bytes even when no length is set. The change job with a field of 6 fails
  // before sending anything.
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"}, field8{QEMJOB_NP_PIN_LENGTH, "8"};
  const std::string sha1Hash = Repeat("CD", 20);
  const Item sha1{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex("3021300906052B0E03021A05000414" + sha1Hash))};
  // The number of tries comes as a data byte of the 80 F2 answer and not in the status word: 33
  // reads as an unused PIN, 31 as one try left. Unblocking takes two commands. The first verifies
  // the unblocking code under its own reference 82, and only if the card accepts it does 80 F4 set
  // the new PIN. In the same way a refused hash command keeps the signature command from being
  // sent. Without a mode, the caller's four header bytes are completed with length, data and a
  // final 00, and with neither the job fails.
  RunCases(Staged("qem1spk23"), {
      {"status, all left", QEMJOB_JOB_CHECKPIN, {ref}, {{"339000"}}, {"80F2008101"}, ok, 0x21000003u},
      {"status, one left", QEMJOB_JOB_CHECKPIN, {ref}, {{"319000"}}, {"80F2008101"}, ok, 0xA1000001u},
      {"verify", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "123456"}}, {{"63C3"}},
       {"00200081083132333435360000"}, ok, 0xA1000003u},
      {"verify, PIN longer than the field", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "123456789"}},
       {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"verify, pad", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "*"}}, {},
       {"R:2018010011520F01060020008108" + Repeat("00", 8)}, ok, ok},
      {"change, field 6", QEMJOB_JOB_CHANGEPIN,
       {ref, {QEMJOB_NP_PIN_LENGTH, "6"}, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "5678"}}, {}, {},
       fail, 0},
      {"change", QEMJOB_JOB_CHANGEPIN,
       {ref, field8, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "5678"}}, {},
       {"002400811031323334000000003536373800000000"}, ok, ok},
      {"unblock, code wrong", QEMJOB_JOB_UNBLOCKPIN,
       {ref, field8, {QEMJOB_NP_PUK_REFERENCE, "82"}, {QEMJOB_NP_PIN, "87654321"}, {QEMJOB_NP_NEWPIN, "1234"}},
       {{"63C1"}}, {"00200082083837363534333231"}, ok, 0xA1000001u},
      {"unblock", QEMJOB_JOB_UNBLOCKPIN,
       {ref, field8, {QEMJOB_NP_PUK_REFERENCE, "82"}, {QEMJOB_NP_PIN, "87654321"}, {QEMJOB_NP_NEWPIN, "1234"}},
       {}, {"00200082083837363534333231", "80F401000DC20B8100003132333400000000"}, ok, ok},
      {"sign by hash", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "0"}}, {},
       {"002A908114" + sha1Hash, "002A9E9A00"}, ok, ok},
      {"hash refused: no signature", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "0"}}, {{"6982"}},
       {"002A908114" + sha1Hash}, ok, fail},
      {"sign by the caller's header", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_COMMAND, "002A9E9A"}}, {},
       {"002A9E9A23" "3021300906052B0E03021A05000414" + sha1Hash + "00"}, ok, ok},
      {"no header", QEMJOB_JOB_SIGN, {sha1}, {}, {}, fail, fail},
  });
  CardOsModule m("qem1spk23");
  LONG job = 0, status = 0;
  // Deciphering is turned down when the job is opened, so a caller learns of it before setting any
  // data.
  EXPECT_EQ(m->SetJob(I4(QEMJOB_JOB_DECIPHER), 0, &job, &status), QEM_E_NOT_SUPPORTED);
}

TEST(Starcos3, PinFieldsChainedHalvesAndModes) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"}, plain{QEMJOB_NP_PIN_FORMAT, "1"};
  const std::string sha1Hash = Repeat("CD", 20);
  const std::string sha1Info = "3021300906052B0E03021A05000414" + sha1Hash;
  const Item sha1{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(sha1Info))};
  const Item cert{QEMJOB_NP_TOKEN_CERTIFICATE, Base64(Der(std::string(kCardCertDer)))};
  // The filling is 256 - 3 - 35 = 218 bytes here, because the SHA-1 DigestInfo has 35 bytes. The
  // rows cut the block at 256 hex digits, which is 128 bytes. The first half goes out with class
  // 10 and length 81, as the indicator 00 makes it 129 bytes, and the second with class 00 and
  // length 80.
  const std::string block = "0001" + Repeat("FF", 256 - 3 - 35) + "00" + sha1Info;
  // The halves have different bytes, so a command that carried the wrong half would show up.
  const std::string cryptogram = Repeat("5A", 128) + Repeat("A5", 128);
  // PIN_PADDING is the value of the filling byte: 255 turns 123456 in a field of 8 into the digits
  // and FF FF. At the pad the empty field is part of the command, and for a change the byte 0E
  // gives the place of the second PIN, which is the first at 06 plus 8. Unblock sends both PINs as
  // blocks in one 00 2C command, and first setting uses the 00 24 of a change. Its 6985 means a
  // PIN that is not blocked and maps to 0xE100FFF5.
  RunCases(Staged("qem1spk3"), {
      {"verify in a padded field", QEMJOB_JOB_VERIFYPIN,
       {ref, plain, {QEMJOB_NP_PIN_LENGTH, "8"}, {QEMJOB_NP_PIN_PADDING, "255"}, {QEMJOB_NP_PIN, "123456"}},
       {}, {"0020008108313233343536FFFF"}, ok, ok},
      {"verify at the pad, field 6", QEMJOB_JOB_VERIFYPIN,
       {ref, plain, {QEMJOB_NP_PIN_LENGTH, "6"}, {QEMJOB_NP_PIN_PADDING, "0"}, {QEMJOB_NP_PIN, "*"}},
       {}, {"R:201801000F520D01060020008106000000000000"}, ok, ok},
      {"pad at once 64 00: conditions, not a time-out", QEMJOB_JOB_VERIFYPIN,
       {ref, {QEMJOB_NP_PIN_FORMAT, "5"}, {QEMJOB_NP_PIN, "*"}}, {{"6400"}},
       {"R:20180100085206020600200081"}, ok, 0xE1401000u},
      {"PIN longer than the field", QEMJOB_JOB_VERIFYPIN,
       {ref, plain, {QEMJOB_NP_PIN_LENGTH, "4"}, {QEMJOB_NP_PIN, "123456"}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"change at the pad, field 8", QEMJOB_JOB_CHANGEPIN,
       {ref, plain, {QEMJOB_NP_PIN_LENGTH, "8"}, {QEMJOB_NP_PIN_PADDING, "0"}, {QEMJOB_NP_PIN, "*"}}, {},
       {"R:201901001A521801060E0024008110" + Repeat("00", 16)}, ok, ok},
      {"unblock", QEMJOB_JOB_UNBLOCKPIN, {ref, {QEMJOB_NP_PIN, "87654321"}, {QEMJOB_NP_NEWPIN, "1234"}},
       {}, {"002C0081102887654321FFFFFF241234FFFFFFFFFF"}, ok, ok},
      {"unblock a PIN that is not blocked", QEMJOB_JOB_UNBLOCKPIN,
       {ref, {QEMJOB_NP_PIN, "87654321"}, {QEMJOB_NP_NEWPIN, "1234"}}, {{"6985"}},
       {"002C0081102887654321FFFFFF241234FFFFFFFFFF"}, ok, 0xE100FFF5u},
      {"first setting", QEMJOB_JOB_SETPIN, {ref, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "5678"}},
       {}, {"0024008110241234FFFFFFFFFF245678FFFFFFFFFF"}, ok, ok},
      {"hash on the card", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "0"}}, {},
       {"002241AA0489021410", "002241B6058903132310", "002A90A0169014" + sha1Hash, "002A9E9A00"}, ok, ok},
      {"hash refused: no signature", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "0"}},
       {{"9000"}, {"9000"}, {"6A80"}},
       {"002241AA0489021410", "002241B6058903132310", "002A90A0169014" + sha1Hash}, ok, fail},
      {"complete DigestInfo", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "2"}}, {},
       {"002A9E9A23" + sha1Info + "00"}, ok, ok},
      {"internal authentication", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "88"}}, {},
       {"0088000023" + sha1Info + "00"}, ok, ok},
      {"raw RSA in chained halves", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "1"}, cert}, {},
       {"102A80868100" + block.substr(0, 256), "002A808680" + block.substr(256) + "00"}, ok, ok},
      {"raw RSA without certificate", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "1"}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"decipher in chained halves", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(cryptogram))}, {QEMJOB_NP_DECIPHER_MODE, "1"}}, {},
       {"102A80868100" + Repeat("5A", 128), "002A808680" + Repeat("A5", 128) + "00"}, ok, ok},
      {"decipher short", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("5A", 16)))}, {QEMJOB_NP_DECIPHER_MODE, "2"}}, {},
       {"002A80861181" + Repeat("5A", 16) + "10"}, ok, ok},
      {"decipher, no mode", QEMJOB_JOB_DECIPHER, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Repeat("5A", 16)))}},
       {}, {}, QEM_E_NOT_SUPPORTED, fail},
  });
}

TEST(Starcos35, OutputIsTheResponseWithoutItsStatusWord) {
  CardOsModule m("qem1spk35");
  const LONG job = m.Open(QEMJOB_JOB_SIGN);
  m.Text(job, QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha256Info)));
  // Asking for the output before the job has run must give an empty text and not fail.
  EXPECT_EQ(m.Output(job), "");
  // The first answer is used up by the 00 22 command and the second by the signature. Only C0 FF
  // EE may reach the output: with 90 00 left on the end, the Base64 text would no longer be the
  // signature.
  g_stub.script = {{"9000"}, {"C0FFEE9000"}};
  LONG status = 0;
  EXPECT_EQ(m->DoJob(job, I4(0), 0, &status), QEM_S_OK);
  EXPECT_EQ(m.Output(job), Base64(BytesOfHex("C0FFEE")));
  LONG discard = 0;
  m->CloseJob(job, 0, &discard);
}

// ---- the 64 00 timing rule with a PIN pad that takes its time

TEST(Starcos3, PadTimeOutCountsOnlyAfterItsTime) {
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"}, format{QEMJOB_NP_PIN_FORMAT, "5"};
  // The third value of an answer is its delay in milliseconds. The same 64 00 from the same
  // command is read by how long the pad took: 2 seconds give 0xE1401000, 15 seconds the time-out
  // 0xE100FFF6. The limit lies somewhere between the two, and this test does not pin it down.
  RunCases(Staged("qem1spk3"), {
      {"64 00 after 2 seconds: conditions", QEMJOB_JOB_VERIFYPIN, {ref, format, {QEMJOB_NP_PIN, "*"}},
       {{"6400", Answer::kFromBytes, 2000}}, {"R:20180100085206020600200081"}, QEM_S_OK,
       0xE1401000u},
      {"64 00 after 15 seconds: the pad's time-out", QEMJOB_JOB_VERIFYPIN,
       {ref, format, {QEMJOB_NP_PIN, "*"}}, {{"6400", Answer::kFromBytes, 15000}},
       {"R:20180100085206020600200081"}, QEM_S_OK, 0xE100FFF6u},
  });
}

// ---- each module's jobs against the simulated card of its kind

std::string DigestOf(const char* name, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_get_digestbyname(name), nullptr);
  return HexOf(out, n);
}

// The order of these constants matters. They are computed at program start in the order they are
// written, and the two DigestInfo strings below would pick up empty hashes if they stood above
// them.
const std::string kDocSha256 = DigestOf("SHA256", "Angebot");
const std::string kDocSha1 = DigestOf("SHA1", "Angebot");
// The prefix has 19 bytes, so the whole comes to 51 with the 32-byte hash. The SHA-1 counterpart
// has 15 and 20.
const std::string kDocInfo256 = "3031300D060960864801650304020105000420" + kDocSha256;
const std::string kDocInfo1 = "3021300906052B0E03021A05000414" + kDocSha1;
// At 27 bytes the text is well within the 245 that PKCS#1 padding leaves in a 256-byte block.
const std::string kPlain = "Schluessel fuer das Angebot";

std::string CardFile(std::string_view name) {
  return (fs::path(PkiDir()) / std::string(name)).string();
}

// The card's cryptogram of kPlain, by openssl pkeyutl -encrypt with the card certificate.
std::string Cryptogram() {
  const std::string in = TempPath("plain"), out = TempPath("crypt");
  WriteWholeFile(in, kPlain);
  // The certificate supplies the public key through -certin. With no padding option given, pkeyutl
  // uses PKCS#1 v1.5, whose filling is random. The cryptogram thus differs from run to run, and a
  // test can only compare the text that comes back.
  const auto r = RunCommand({"openssl", "pkeyutl", "-encrypt", "-certin", "-inkey",
                             CardFile(kCardCert), "-in", in, "-out", out});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string bytes = ReadFileOrEmpty(out);
  return HexOf(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}

// openssl pkeyutl -verify of a signature (Base64) over the document's hash.
void ExpectVerifies(const std::string& signature, const std::string& check) {
  const std::vector<BYTE> bytes = qem::cardos::BytesOfBase64(signature);
  // The length is checked first, so that an empty or cut output is reported with the text received
  // instead of as a failed openssl call. The ASSERT leaves only this function, and the caller
  // carries on and closes its job.
  ASSERT_EQ(bytes.size(), 256u) << signature;
  const std::string sig = TempPath("card.sig"), in = TempPath("card.hash");
  WriteWholeFile(sig, std::string(bytes.begin(), bytes.end()));
  // The choice goes by the beginning of check: sha1 takes the SHA-1 hash, while sha256 and
  // sha256-pss take the other.
  const std::vector<BYTE> hash = BytesOfHex(check.rfind("sha1", 0) == 0 ? kDocSha1 : kDocSha256);
  WriteWholeFile(in, std::string(hash.begin(), hash.end()));
  // The input file holds the bare hash. The digest option tells pkeyutl which DigestInfo belongs
  // around it, so a signature made over the wrong prefix does not verify either.
  std::vector<std::string> args = {"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
                                   CardFile(kCardCert), "-sigfile", sig, "-in", in, "-pkeyopt",
                                   check.rfind("sha1", 0) == 0 ? "digest:sha1" : "digest:sha256"};
  // PSS has to be asked for, as pkeyutl otherwise checks PKCS#1 v1.5. This is how the tests tell
  // whether a module really switched the padding.
  if (check.find("pss") != std::string::npos) {
    args.insert(args.end(), {"-pkeyopt", "rsa_padding_mode:pss"});
  }
  const auto r = RunCommand(args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

struct CardJob {
  const char* name;
  DWORD type;
  std::vector<Item> items;
  std::string check;  // "sha1", "sha256", "sha256-pss": the output verifies; "plain": kPlain
  DWORD status = QEM_S_OK;
};

// One simulated card serves the whole list, so its state carries over: a PIN verified in one job
// opens the key for the signatures after it, and wrong tries add up. The rows depend on their
// order and cannot be moved freely.
void RunOnCard(const char* module, const char* profile, const std::vector<CardJob>& jobs) {
  qem::cardsim::CardEngine card(qem::cardsim::StarcosProfile(profile, PkiDir()));
  g_stub.card = &card;
  // This is declared after card and so runs before card is destroyed. The stub is shared by all
  // tests and must not keep a pointer to an engine that has gone out of scope, even when an
  // exception ends the function early.
  const qem::testing::ScopeExit forget([] { g_stub.card = nullptr; });
  g_stub.script.clear();
  CardOsModule m(module);
  for (const CardJob& c : jobs) {
    SCOPED_TRACE(c.name);
    const LONG job = m.Open(c.type);
    for (const Item& i : c.items) {
      // These three properties are numbers for the module, while Item stores text. A further
      // numeric property has to be added here, or it would be set as text.
      if (i.id == QEMJOB_NP_PIN_FORMAT || i.id == QEMJOB_NP_PIN_LENGTH || i.id == QEMJOB_NP_PIN_PADDING)
        m.Number(job, i.id, std::stol(i.text));
      else
        m.Text(job, i.id, i.text);
    }
    // 0x77 is none of the results expected in the rows, so a DoJob that left the status alone
    // would be noticed.
    LONG status = 0x77;
    // The return value is QEM_S_OK even for a wrong or blocked PIN, because the command itself was
    // carried out. The card's verdict is in the status.
    EXPECT_EQ(m->DoJob(job, I4(0), 0, &status), QEM_S_OK);
    EXPECT_EQ(static_cast<DWORD>(status), c.status);
    if (c.check == "plain") {
      const std::vector<BYTE> plain = qem::cardos::BytesOfBase64(m.Output(job));
      EXPECT_EQ(std::string(plain.begin(), plain.end()), kPlain);
    } else if (!c.check.empty()) {
      ExpectVerifies(m.Output(job), c.check);
    }
    LONG discard = 0;
    m->CloseJob(job, 0, &discard);
  }
}

TEST(SimulatedCard, EachModuleSignsAndDeciphersOnItsCard) {
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"};
  const Item block{QEMJOB_NP_PIN_FORMAT, "5"}, plain{QEMJOB_NP_PIN_FORMAT, "1"};
  const Item pin{QEMJOB_NP_PIN, "123456"};
  const Item cert{QEMJOB_NP_TOKEN_CERTIFICATE, Base64(Der(std::string(kCardCertDer)))};
  const Item info256{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kDocInfo256))};
  const Item info1{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kDocInfo1))};
  // The encryption runs once here, and the modules that decipher all get the same cryptogram.
  const Item cryptogram{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(Cryptogram()))};
  const DWORD unused = QEM_S_PIN_NOT_USED;
  {
    SCOPED_TRACE("qem1spk35");
    // The wrong PIN uses one of three tries and leaves 2, and the right one after it opens the key
    // for the signing and deciphering rows. The last row proves that the change took effect on the
    // card and not just in the answer.
    RunOnCard("qem1spk35", "starcos35", {
        {"PIN status", QEMJOB_JOB_CHECKPIN, {ref}, "", unused},
        {"wrong PIN", QEMJOB_JOB_VERIFYPIN, {ref, block, {QEMJOB_NP_PIN, "654321"}}, "",
         QEM_W_PIN_RETRIES | 2},
        {"PIN block", QEMJOB_JOB_VERIFYPIN, {ref, block, pin}, ""},
        {"default mode", QEMJOB_JOB_SIGN, {info256}, "sha256"},
        {"PSS", QEMJOB_JOB_SIGN, {info256, {QEMJOB_NP_SIGN_MODE, "PKCS#1-PSS"}}, "sha256-pss"},
        {"raw RSA", QEMJOB_JOB_SIGN, {info256, cert, {QEMJOB_NP_SIGN_MODE, "002A8086"}}, "sha256"},
        {"decipher", QEMJOB_JOB_DECIPHER, {cryptogram, cert}, "plain"},
        {"change", QEMJOB_JOB_CHANGEPIN, {ref, block, pin, {QEMJOB_NP_NEWPIN, "246810"}}, ""},
        {"the new PIN", QEMJOB_JOB_VERIFYPIN, {ref, block, {QEMJOB_NP_PIN, "246810"}}, ""},
    });
  }
  {
    SCOPED_TRACE("qem1spk34");
    // The module sends only the hash in PSS mode, so the padding has to be set on the card by the
    // pre-command. If it were missing, the signature would not verify as PSS.
    RunOnCard("qem1spk34", "starcos34", {
        {"PIN status by 80 20", QEMJOB_JOB_CHECKPIN, {ref}, "", unused},
        {"plain PIN", QEMJOB_JOB_VERIFYPIN, {ref, plain, pin}, ""},
        {"DigestInfo in the card's environment", QEMJOB_JOB_SIGN, {info256}, "sha256"},
        {"PSS set by the pre-commands", QEMJOB_JOB_SIGN,
         {info256, {QEMJOB_NP_SIGN_MODE, "PKCS#1-PSS"},
          {QEMJOB_NP_SIGN_PRECOMMANDS, "002241B6058903133330"}}, "sha256-pss"},
    });
  }
  {
    SCOPED_TRACE("qem1spk32");
    const Item key{QEMJOB_NP_SIGN_PRECOMMANDS, "002241B6058403808400"};
    // The second row names no padding, and its signature must verify as PKCS#1 v1.5. The third
    // differs only in the digest and padding set on the job, and must verify as PSS, which shows
    // that the job's own choice reaches the card.
    RunOnCard("qem1spk32", "starcos32", {
        {"PIN block", QEMJOB_JOB_VERIFYPIN, {ref, block, pin}, ""},
        {"hash on the card, padding from the settings", QEMJOB_JOB_SIGN,
         {info256, key, {QEMJOB_NP_SIGN_MODE, "0"}}, "sha256"},
        {"hash on the card, the job's PSS", QEMJOB_JOB_SIGN,
         {info256, key, {QEMJOB_NP_SIGN_MODE, "0"}, {QEMJOB_NP_ALGDIGEST, "SHA256"},
          {QEMJOB_NP_ALGSIGNATURE, "PKCS#1-PSS"}}, "sha256-pss"},
        {"raw RSA", QEMJOB_JOB_SIGN, {info256, cert, {QEMJOB_NP_SIGN_MODE, "1"}}, "sha256"},
        {"decipher", QEMJOB_JOB_DECIPHER, {cryptogram, cert}, "plain"},
    });
  }
  {
    SCOPED_TRACE("qem1spk3");
    // The same key is used in chained and in extended form, which the stub tests can compare only
    // as bytes. Here both have to give the same text. The last row tries to unblock a PIN that
    // still works and expects the status that the stub test assigns to 6985.
    RunOnCard("qem1spk3", "starcos3", {
        {"PIN in a padded field", QEMJOB_JOB_VERIFYPIN,
         {ref, plain, {QEMJOB_NP_PIN_LENGTH, "8"}, {QEMJOB_NP_PIN_PADDING, "255"}, pin}, ""},
        {"hash on the card", QEMJOB_JOB_SIGN, {info1, {QEMJOB_NP_SIGN_MODE, "0"}}, "sha1"},
        {"complete DigestInfo", QEMJOB_JOB_SIGN, {info1, {QEMJOB_NP_SIGN_MODE, "2"}}, "sha1"},
        {"raw RSA in chained halves", QEMJOB_JOB_SIGN, {info256, cert, {QEMJOB_NP_SIGN_MODE, "1"}},
         "sha256"},
        {"decipher in chained halves", QEMJOB_JOB_DECIPHER,
         {cryptogram, {QEMJOB_NP_DECIPHER_MODE, "1"}}, "plain"},
        {"decipher, extended", QEMJOB_JOB_DECIPHER,
         {cryptogram, cert, {QEMJOB_NP_DECIPHER_MODE, "2"}}, "plain"},
        {"unblock a PIN that is not blocked", QEMJOB_JOB_UNBLOCKPIN,
         {ref, {QEMJOB_NP_PIN, "12345678"}, {QEMJOB_NP_NEWPIN, "1357"}}, "", 0xE100FFF5u},
    });
  }
  {
    SCOPED_TRACE("qem1spk23");
    const Item field{QEMJOB_NP_PIN_LENGTH, "8"};
    const Item wrong{QEMJOB_NP_PIN, "000000"};
    // The signatures come before the three wrong PINs, which take the counter from 2 to 1 to
    // blocked. After that, only the unblocking code under reference 02 helps, and the last row
    // shows that the PIN set with it is accepted. Moving a signature behind the wrong tries would
    // change its result.
    RunOnCard("qem1spk23", "spk23", {
        {"PIN status by 80 F2", QEMJOB_JOB_CHECKPIN, {ref}, "", unused},
        {"PIN in its 8-byte field", QEMJOB_JOB_VERIFYPIN, {ref, pin}, ""},
        {"hash on the card", QEMJOB_JOB_SIGN, {info1, {QEMJOB_NP_SIGN_MODE, "0"}}, "sha1"},
        {"the job's command", QEMJOB_JOB_SIGN, {info256, {QEMJOB_NP_SIGN_COMMAND, "002A9E9A"}},
         "sha256"},
        {"wrong", QEMJOB_JOB_VERIFYPIN, {ref, wrong}, "", QEM_W_PIN_RETRIES | 2},
        {"wrong", QEMJOB_JOB_VERIFYPIN, {ref, wrong}, "", QEM_W_PIN_RETRIES | 1},
        {"blocked", QEMJOB_JOB_VERIFYPIN, {ref, wrong}, "", QEM_E_SC_BLOCKED},
        {"unblock by 80 F4 after the PUK", QEMJOB_JOB_UNBLOCKPIN,
         {ref, field, {QEMJOB_NP_PUK_REFERENCE, "02"}, {QEMJOB_NP_PIN, "12345678"},
          {QEMJOB_NP_NEWPIN, "4711"}}, ""},
        {"the new PIN", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "4711"}}, ""},
    });
  }
}

}  // namespace
