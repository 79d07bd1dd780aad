// The SECCOS module: the PIN status from the password files, PINs as text and format-2 blocks,
// the MSE SET pairs per digest and padding, PSO HASH before the signature.
#include "modules/cardos/tests/stub_token.h"

namespace {

// Borrows the SHA-1 test hash as its 20 bytes of content. Only the header names the digest, so
// SignForms can expect the same PSO HASH command for both.
const std::string kRipemdInfo = "3021300906052B2403020105000414" + kSha1Hash;

// A private copy of qem1seccos with the given settings file beside it.
fs::path SeccosWithSettings(const std::string& ini) {
  // The settings file has the module's base name and lies in the same folder. A fresh folder for
  // the copy keeps these settings away from the staged module that the other tests load.
  const fs::path folder = qem::testing::FreshTempPath("seccos");
  qem::testing::ReplaceWithCopy(Staged("qem1seccos"), folder / "qem1seccos.so");
  WriteWholeFile(folder / "qem1seccos.ini", ini);
  return folder / "qem1seccos.so";
}

// Traces the search for a PIN's counter. The module selects EF 0015 and reads its records from 1
// upwards until one names the PIN; the last byte of that record says which record of EF 0016 to
// read. In that record the second byte is the number of tries left: 03 gives 0x21000003, 01 gives
// 0xA1000001 and 00 gives the blocked status.
TEST(Seccos, PinStatusFromThePasswordFiles) {
  const DWORD ok = QEM_S_OK;
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"};
  const std::vector<std::string> search = {"00A4020002001500", "00B2010400", "00B2020400",
                                           "00A4020002001600", "00B2050400"};
  // Two records of EF 0015. The first names PIN 02 and is passed over; the second names PIN 01 and
  // points to record 05, hence the final 00B2050400 in the search.
  const Answer other{"830202049000"}, match{"830201059000"};
  // References 81 and 01 both match the record naming 01. The top bit decides only whether the MF
  // is selected first, which puts one more command, and one more answer, in front.
  auto withMf = search;
  withMf.insert(withMf.begin(), "00A40000023F0000");
  // Each row gives the job, its items, the scripted answers, the commands expected in order, then
  // DoJob's return value and the status. The search gives up after record 4, or at the first
  // command the card refuses; both cases end with 0 and 0, not with an error code.
  RunCases(Staged("qem1seccos"), {
      {"counter full", QEMJOB_JOB_CHECKPIN, {ref}, {{"9000"}, other, match, {"9000"}, {"03039000"}},
       search, ok, 0x21000003u},
      {"one try left", QEMJOB_JOB_CHECKPIN, {ref}, {{"9000"}, other, match, {"9000"}, {"03019000"}},
       search, ok, 0xA1000001u},
      {"blocked", QEMJOB_JOB_CHECKPIN, {ref}, {{"9000"}, other, match, {"9000"}, {"03009000"}},
       search, ok, 0xE1401002u},
      {"global PIN selects the MF first", QEMJOB_JOB_CHECKPIN, {{QEMJOB_NP_PIN_REFERENCE, "01"}},
       {{"9000"}, {"9000"}, other, match, {"9000"}, {"03039000"}}, withMf, ok, 0x21000003u},
      {"no record names the PIN", QEMJOB_JOB_CHECKPIN, {ref}, {{"9000"}, other, other, other, other},
       {"00A4020002001500", "00B2010400", "00B2020400", "00B2030400", "00B2040400"}, 0, 0},
      {"record missing", QEMJOB_JOB_CHECKPIN, {ref}, {{"9000"}, {"6A83"}},
       {"00A4020002001500", "00B2010400"}, 0, 0},
      {"EF 0015 missing", QEMJOB_JOB_CHECKPIN, {ref}, {{"6A82"}}, {"00A4020002001500"}, 0, 0},
  });
}

TEST(Seccos, VerifyAndChange) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  const Item ref{QEMJOB_NP_PIN_REFERENCE, "81"};
  // The format item decides how the PIN bytes are built: 5 gives the fixed 8-byte block, 1 the
  // digits as text. There is no default, as the row without a format shows.
  const Item block{QEMJOB_NP_PIN_FORMAT, "5"}, plain{QEMJOB_NP_PIN_FORMAT, "1"};
  // As a block, 123456 becomes 26 123456 FFFFFFFF: 2 for the format, 6 for the digit count, then F
  // up to 8 bytes. As text, 1234 becomes 31323334 with length 04. A change sends old and new PIN
  // back to back with no separator, so two blocks make length 10 hex. Three digits are too few for
  // a block and thirteen too many, and neither sends anything. A star as PIN yields the R:
  // requests, which carry no digits.
  RunCases(Staged("qem1seccos"), {
      {"block", QEMJOB_JOB_VERIFYPIN, {ref, block, {QEMJOB_NP_PIN, "123456"}}, {},
       {"002000810826123456FFFFFFFF"}, ok, ok},
      {"block, wrong PIN with three tries left", QEMJOB_JOB_VERIFYPIN,
       {ref, block, {QEMJOB_NP_PIN, "123456"}}, {{"63C3"}}, {"002000810826123456FFFFFFFF"}, ok,
       0xA1000003u},
      {"block, 63 00", QEMJOB_JOB_VERIFYPIN, {ref, block, {QEMJOB_NP_PIN, "123456"}}, {{"6300"}},
       {"002000810826123456FFFFFFFF"}, ok, fail},
      {"block, three digits", QEMJOB_JOB_VERIFYPIN, {ref, block, {QEMJOB_NP_PIN, "123"}}, {}, {},
       QEM_E_INVALID_PARAMETER, fail},
      {"format never set", QEMJOB_JOB_VERIFYPIN, {ref, {QEMJOB_NP_PIN, "123456"}}, {}, {},
       QEM_E_NOT_SUPPORTED, 0},
      {"plain", QEMJOB_JOB_VERIFYPIN, {ref, plain, {QEMJOB_NP_PIN, "1234"}}, {{"6983"}},
       {"002000810431323334"}, ok, 0xE1401002u},
      {"plain, pad", QEMJOB_JOB_VERIFYPIN, {ref, plain, {QEMJOB_NP_PIN, "*"}}, {},
       {"R:20180100085206010600200081"}, ok, ok},
      {"block, pad", QEMJOB_JOB_VERIFYPIN, {ref, block, {QEMJOB_NP_PIN, "*"}}, {{"6401"}},
       {"R:20180100085206020600200081"}, ok, 0xE100FFF5u},
      {"change, blocks", QEMJOB_JOB_CHANGEPIN,
       {ref, block, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "567890"}}, {{"6985"}},
       {"0024008110241234FFFFFFFFFF26567890FFFFFFFF"}, ok, 0xE1401000u},
      {"change, new PIN too long for a block", QEMJOB_JOB_CHANGEPIN,
       {ref, block, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "1234567890123"}}, {}, {}, fail, 0},
      {"change, plain", QEMJOB_JOB_CHANGEPIN,
       {ref, plain, {QEMJOB_NP_PIN, "1234"}, {QEMJOB_NP_NEWPIN, "5678"}}, {},
       {"00240081083132333435363738"}, ok, ok},
      {"change, block pad", QEMJOB_JOB_CHANGEPIN, {ref, block, {QEMJOB_NP_PIN, "*"}}, {{"6400"}},
       {"R:2019010009520702060000240081"}, ok, 0xE100FFF6u},
  });
}

TEST(Seccos, SignForms) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  const Item seccos{QEMJOB_NP_SIGN_MODE, "SECCOS"};
  const Item sha1{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha1Info))};
  // PSO HASH carries tag 90, a length and the hash: 2 + 20 bytes make 16 hex, and for SHA-256 2 +
  // 32 make 22 hex. The signature command then has no data of its own, because the card already
  // holds the hash.
  const std::string hash1 = "002A90A0169014" + kSha1Hash, cds = "002A9E9A00";
  // 51 is 33 hex, so the length byte in the expected commands looks the same as the data bytes
  // after it.
  const std::string input51 = Repeat("33", 51);
  // In the MSE pair the last byte follows the digest: 10 for SHA-1, 20 for RIPEMD-160, 30 for
  // SHA-256. The byte before it follows the padding: 13 for DINSIG, 23 for v1.5, 33 for PSS. The
  // job's padding counts only if its digest field names the input's digest, so SHA256 with PSS
  // leaves a SHA-1 input at 23. A refused hash stops the job before the signature. Mode and input
  // are checked before anything is sent, so the failing rows expect not even their pre-commands.
  RunCases(Staged("qem1seccos"), {
      {"SHA-1, PKCS#1 v1.5 by default", QEMJOB_JOB_SIGN, {sha1, seccos}, {},
       {"002241AA0489021410", "002241B6058903132310", hash1, cds}, ok, ok},
      {"SHA-1, PSS from the job's fields", QEMJOB_JOB_SIGN,
       {sha1, seccos, {QEMJOB_NP_ALGDIGEST, "SHA1"}, {QEMJOB_NP_ALGSIGNATURE, "PKCS#1-PSS"}}, {},
       {"002241AA0489021410", "002241B6058903133310", hash1, cds}, ok, ok},
      {"another digest's fields are not used", QEMJOB_JOB_SIGN,
       {sha1, seccos, {QEMJOB_NP_ALGDIGEST, "SHA256"}, {QEMJOB_NP_ALGSIGNATURE, "PKCS#1-PSS"}}, {},
       {"002241AA0489021410", "002241B6058903132310", hash1, cds}, ok, ok},
      {"RIPEMD-160, DINSIG", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kRipemdInfo))}, seccos,
        {QEMJOB_NP_SIGN_PRECOMMANDS, "00A4000C"}}, {},
       {"00A4000C", "002241AA0489021420", "002241B6058903131320", hash1, cds}, ok, ok},
      {"SHA-256", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha256Info))}, seccos},
       {{"9000"}, {"9000"}, {"9000"}, {"C0FFEE9000"}},
       {"002241AA0489021430", "002241B6058903132330", "002A90A0229020" + kHash, cds}, ok, ok},
      {"hash refused: no signature", QEMJOB_JOB_SIGN, {sha1, seccos},
       {{"9000"}, {"9000"}, {"6A80"}}, {"002241AA0489021410", "002241B6058903132310", hash1}, 0, 0},
      {"wrong PIN state at the signature", QEMJOB_JOB_SIGN, {sha1, seccos},
       {{"9000"}, {"9000"}, {"9000"}, {"63C3"}},
       {"002241AA0489021410", "002241B6058903132310", hash1, cds}, ok, 0xA1000003u},
      {"no DigestInfo", QEMJOB_JOB_SIGN, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kHash))}, seccos},
       {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"SECCOS2", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input51))}, {QEMJOB_NP_SIGN_MODE, "SECCOS2"}}, {},
       {"002A9E9A33" + input51 + "00"}, ok, ok},
      {"empty mode with its sign command", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(input51))}, {QEMJOB_NP_SIGN_COMMAND, "002A9E9A"},
        {QEMJOB_NP_PRECOMMANDS, "00A4000C"}, {QEMJOB_NP_SIGN_PRECOMMANDS, "002241B6"}}, {},
       {"00A4000C", "002241B6", "002A9E9A33" + input51 + "00"}, ok, ok},
      {"empty mode without a sign command", QEMJOB_JOB_SIGN,
       {sha1, {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {}, {}, QEM_E_INVALID_PARAMETER, fail},
      {"unknown mode", QEMJOB_JOB_SIGN, {sha1, {QEMJOB_NP_SIGN_MODE, "SECCOS3"},
        {QEMJOB_NP_SIGN_PRECOMMANDS, "00A4000C"}}, {}, {}, QEM_E_NOT_SUPPORTED, fail},
  });
}

TEST(Seccos, PaddingFromTheSettingsFile) {
  const DWORD ok = QEM_S_OK;
  const Item seccos{QEMJOB_NP_SIGN_MODE, "SECCOS"};
  const std::string cds = "002A9E9A00";
  // The order of precedence is the job's fields, then the settings file, then the built-in choice.
  // With PSS in the file a SHA-256 input gets 33, yet a job naming v1.5 for SHA256 still gets 23.
  // The value "none" is no known padding: both MSE commands are left out, while hash and signature
  // are still sent.
  RunCases(SeccosWithSettings("[Padding]\nSHA256=PKCS#1-PSS\nSHA1=none\n"), {
      {"SHA-256 with PSS", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha256Info))}, seccos}, {},
       {"002241AA0489021430", "002241B6058903133330", "002A90A0229020" + kHash, cds}, ok, ok},
      {"an unknown padding name sends no MSE pair", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha1Info))}, seccos}, {},
       {"002A90A0169014" + kSha1Hash, cds}, ok, ok},
      {"the job's padding before the file's", QEMJOB_JOB_SIGN,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha256Info))}, seccos,
        {QEMJOB_NP_ALGDIGEST, "SHA256"}, {QEMJOB_NP_ALGSIGNATURE, "PKCS#1v1.5"}}, {},
       {"002241AA0489021430", "002241B6058903132330", "002A90A0229020" + kHash, cds}, ok, ok},
  });
}

TEST(Seccos, DecipherAtrsAndNames) {
  const DWORD ok = QEM_S_OK, fail = QEM_E_EXCEPTION;
  // The two sizes lie on either side of the short command limit of 255 data bytes. One byte goes
  // before the cryptogram, so 128 becomes 129, or 81 hex, and still fits; 256 becomes 257, or 0101
  // hex, and needs the extended form.
  const std::string c128 = Repeat("5A", 128), c256 = Repeat("5B", 256);
  // The byte before the cryptogram is 81 for 128 bytes and 00 for 256, with or without a mode.
  // Mode PSO_DEC fails before its pre-command is sent. A refusal by the card is a failure of DoJob
  // itself with status 0, unlike signing, where a refused signature command returns QEM_S_OK and
  // puts the card's answer in the status.
  RunCases(Staged("qem1seccos"), {
      {"128 bytes", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}, {QEMJOB_NP_DECIPHER_MODE, "PI1"}},
       {{"31329000"}}, {"002A80868181" + c128 + "00"}, ok, ok},
      {"256 bytes, extended", QEMJOB_JOB_DECIPHER, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c256))}},
       {}, {"002A808600010100" + c256 + "0100"}, ok, ok},
      {"mode PSO_DEC", QEMJOB_JOB_DECIPHER,
       {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}, {QEMJOB_NP_DECIPHER_MODE, "PSO_DEC"},
        {QEMJOB_NP_PRECOMMANDS, "00A4000C"}}, {}, {}, fail, fail},
      {"refused by the card", QEMJOB_JOB_DECIPHER, {{QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(c128))}},
       {{"6A80"}}, {"002A80868181" + c128 + "00"}, fail, 0},
  });

  CardOsModule m("qem1seccos");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_NAME), "qem1seccos.dll");
  EXPECT_EQ(ModuleText(m, QEMJOB_NP_MODULE_INFO), "SECCOS");
  const std::string tail = Repeat("77", 14);
  // Two ATR layouts are recognised, answered with 1 and 2. The last two checks each change one
  // byte of an accepted ATR, 63 to 64 and 00 to 01, and must give -1, so those positions are
  // compared exactly.
  EXPECT_EQ(AtrAnswer(m, "3BEF00FF8131" "AA" "456563" + tail), 1u);
  EXPECT_EQ(AtrAnswer(m, "3BFF" "1234" "FF8131" "55" "456563" + tail), 2u);
  EXPECT_EQ(AtrAnswer(m, "3BFF" "1234" "FF8131" "55" "456564" + tail), static_cast<DWORD>(-1));
  EXPECT_EQ(AtrAnswer(m, "3BEF01FF8131" "AA" "456563" + tail), static_cast<DWORD>(-1));

  LONG job = 0, status = 0;
  // Unblocking is turned down when the job is created, so no job exists that would have to be
  // closed.
  EXPECT_EQ(m->SetJob(I4(QEMJOB_JOB_UNBLOCKPIN), 0, &job, &status), QEM_E_NOT_SUPPORTED);
  job = m.Open(QEMJOB_JOB_VERIFYPIN);
  EXPECT_EQ(m->DoJob(job, I4(0), 0, nullptr), QEM_E_NULL_POINTER);
  LONG discard = 0;
  m->CloseJob(job, 0, &discard);
}

}  // namespace

namespace {

// The key's own digest and padding count when the job names no padding for the input's digest.
TEST(Seccos, PaddingFromTheKeyFields) {
  CardOsModule m("qem1seccos");
  // The input is SHA-256 in both rows. Key digest 1216 agrees with it, so the key's PSS padding
  // applies and gives 33; 1212 does not agree, so the padding is ignored and the usual 23 remains.
  const struct {
    const char* name;
    LONG keyDigest;
    std::string mse;
  } rows[] = {
      {"key digest SHA-256 with PSS", 1216, "002241B6058903133330"},
      {"key digest of another algorithm", 1212, "002241B6058903132330"},
  };
  for (const auto& r : rows) {
    const LONG job = m.Open(QEMJOB_JOB_SIGN);
    m.Text(job, QEMJOB_NP_INPUTDATA, Base64(BytesOfHex(kSha256Info)));
    m.Text(job, QEMJOB_NP_SIGN_MODE, "SECCOS");
    // The key's digest and padding are set, but not the job's own QEMJOB_NP_ALGDIGEST and
    // QEMJOB_NP_ALGSIGNATURE, which would be considered first.
    m.Number(job, kQemKeyDigestItem, r.keyDigest);
    m.Text(job, QEMJOB_NP_KEY_ALGPADDING, "PKCS#1-PSS");
    // The stub is shared by all tests, so commands and answers left from before must be dropped;
    // the indexes below count from this job's first command.
    g_stub.sent.clear();
    g_stub.script.clear();
    LONG status = 0;
    EXPECT_EQ(m->DoJob(job, I4(0), 0, &status), QEM_S_OK) << r.name;
    EXPECT_EQ(static_cast<DWORD>(status), QEM_S_OK) << r.name;
    // Two MSE commands, the hash and the signature. It has to stop the test on a mismatch, because
    // the next lines index into the list.
    ASSERT_EQ(g_stub.sent.size(), 4u) << r.name;
    EXPECT_EQ(g_stub.sent[0].hex, "002241AA0489021430") << r.name;
    EXPECT_EQ(g_stub.sent[1].hex, r.mse) << r.name;
    LONG discard = 0;
    m->CloseJob(job, 0, &discard);
  }
}

}  // namespace
