// The module without a kernel: its frame, the argument checks, sessions on no slots, and the
// caller check's GetData.
#include <stdlib.h>

#include <cstring>
#include <string>

#include "p11/tests/p11_module.h"
#include "platform/automation/variant.h"
#include "platform/automation/bstr.h"
#include "testing/files.h"

namespace {

using qem::testing::P11Module;

// No registry with the job server's classes: the module finds no kernel.
class P11Frame : public ::testing::Test {
 protected:
  // The suite set-up runs before the first fixture object is built, so the variable is in place
  // when the p11 member loads the module. The last argument 1 replaces a value already in the
  // environment, and the setting stays for the rest of the process.
  static void SetUpTestSuite() {
    setenv("QEM_ROOT", qem::testing::TempPath("no-root").c_str(), 1);
  }
  // Runs even after a failed ASSERT, so a test that stops halfway does not leave the module
  // initialised for the next one. Tests that finalize themselves make this call return an error,
  // which is why the result is dropped.
  void TearDown() override { (void)p11->C_Finalize(nullptr); }
  P11Module p11{QEM_P11_PATH};
};

// Writes no mutex through its pointer and locks nothing. The cases below need these two only as
// non-null function pointers.
CK_RV DummyCreate(CK_VOID_PTR*) { return CKR_OK; }
CK_RV DummyMutex(CK_VOID_PTR) { return CKR_OK; }

TEST_F(P11Frame, FunctionListAndInfo) {
  ASSERT_TRUE(p11.Loaded());
  EXPECT_EQ(p11->version.major, 2);
  EXPECT_EQ(p11->version.minor, 11);
  CK_INFO info{};
  // The pointer is valid here, so the refusal comes from the missing C_Initialize alone.
  EXPECT_EQ(p11->C_GetInfo(&info), CKR_CRYPTOKI_NOT_INITIALIZED);
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  EXPECT_EQ(p11->C_Initialize(nullptr), CKR_CRYPTOKI_ALREADY_INITIALIZED);
  EXPECT_EQ(p11->C_GetInfo(nullptr), CKR_ARGUMENTS_BAD);
  ASSERT_EQ(p11->C_GetInfo(&info), CKR_OK);
  // The field is 32 characters, padded with blanks and without a terminating zero, so the length
  // must be given: 20 characters of text plus 12 blanks.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.libraryDescription), 32),
            "Varentek PKCS#11-API" + std::string(12, ' '));
  // Compares just the 22 characters of the name; the padding behind it is not checked.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.manufacturerID), 22),
            "Varentek Quillbox GmbH");
  EXPECT_EQ(info.cryptokiVersion.minor, 11);
  // An unsupported function still has an entry in the list and can be called. With the module
  // initialised it gives this code even for session 0 and null pointers.
  EXPECT_EQ(p11->C_Digest(0, nullptr, 0, nullptr, nullptr), CKR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(p11->C_GenerateRandom(0, nullptr, 0), CKR_FUNCTION_NOT_SUPPORTED);
}

TEST_F(P11Frame, InitializeArguments) {
  struct Case {
    const char* name;
    CK_FLAGS flags;
    // The table uses 0, 2 and 4: 2 sets the create and destroy pair, 4 adds lock and unlock.
    int functions;  // how many of the four mutex functions are given
    bool reserved;
    CK_RV expected;
  };
  // The mutex functions come all four or not at all, and four of them without CKF_OS_LOCKING_OK
  // are refused with CKR_CANT_LOCK. Accepted cases follow refused ones, so the table also shows
  // that a refused C_Initialize leaves the module uninitialised.
  const Case cases[] = {
      {"OS locking", CKF_OS_LOCKING_OK, 0, false, CKR_OK},
      {"OS locking and mutex functions", CKF_OS_LOCKING_OK, 4, false, CKR_OK},
      {"mutex functions only", 0, 4, false, CKR_CANT_LOCK},
      {"two mutex functions", 0, 2, false, CKR_ARGUMENTS_BAD},
      {"no OS threads (GnuTLS)", CKF_LIBRARY_CANT_CREATE_OS_THREADS | CKF_OS_LOCKING_OK, 0, false,
       CKR_OK},
      {"unknown flag", 0x10, 0, false, CKR_ARGUMENTS_BAD},
      {"reserved", 0, 0, true, CKR_ARGUMENTS_BAD},
      {"nothing", 0, 0, false, CKR_OK},
  };
  // Only its address is used, as a non-null pReserved.
  int reserved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CK_C_INITIALIZE_ARGS args{};
    args.flags = c.flags;
    args.pReserved = c.reserved ? &reserved : nullptr;
    if (c.functions >= 2) {
      args.CreateMutex = DummyCreate;
      args.DestroyMutex = DummyMutex;
    }
    if (c.functions == 4) {
      args.LockMutex = DummyMutex;
      args.UnlockMutex = DummyMutex;
    }
    EXPECT_EQ(p11->C_Initialize(&args), c.expected);
    // An accepted case must be finalized here, or the next one would get
    // CKR_CRYPTOKI_ALREADY_INITIALIZED instead of its own result.
    if (c.expected == CKR_OK) {
      EXPECT_EQ(p11->C_Finalize(nullptr), CKR_OK);
    }
  }
}

TEST_F(P11Frame, FinalizeTwiceAndWithReserved) {
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  int reserved = 0;
  // The bad argument is reported, yet the module is finalized all the same: the next call already
  // finds it uninitialised.
  EXPECT_EQ(p11->C_Finalize(&reserved), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(p11->C_Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
  CK_INFO info{};
  EXPECT_EQ(p11->C_GetInfo(&info), CKR_CRYPTOKI_NOT_INITIALIZED);
}

// Without a kernel the slot list is empty and every slot is unknown; nothing fails loudly.
TEST_F(P11Frame, NoKernel) {
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  // Starts at 99 so that the 0 below proves the module wrote the count.
  CK_ULONG count = 99;
  EXPECT_EQ(p11->C_GetSlotList(CK_FALSE, nullptr, &count), CKR_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(p11->C_GetSlotList(CK_FALSE, nullptr, nullptr), CKR_ARGUMENTS_BAD);
  CK_SLOT_INFO slot{};
  EXPECT_EQ(p11->C_GetSlotInfo(1, &slot), CKR_SLOT_ID_INVALID);
  CK_TOKEN_INFO token{};
  // Slot 1 is unknown as well, so this fixes the order of the checks: the null pointer is reported
  // before the slot. C_OpenSession below keeps the same order.
  EXPECT_EQ(p11->C_GetTokenInfo(1, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(p11->C_GetTokenInfo(1, &token), CKR_SLOT_ID_INVALID);
  CK_SESSION_HANDLE session = 0;
  EXPECT_EQ(p11->C_OpenSession(1, CKF_SERIAL_SESSION, nullptr, nullptr, nullptr),
            CKR_ARGUMENTS_BAD);
  EXPECT_EQ(p11->C_OpenSession(1, CKF_SERIAL_SESSION, nullptr, nullptr, &session),
            CKR_SLOT_ID_INVALID);
  EXPECT_EQ(p11->C_CloseSession(1), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(p11->C_CloseAllSessions(1), CKR_SLOT_ID_INVALID);
  CK_SLOT_ID event = 0;
  EXPECT_EQ(p11->C_WaitForSlotEvent(2, &event, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(p11->C_WaitForSlotEvent(CKF_DONT_BLOCK, nullptr, nullptr), CKR_ARGUMENTS_BAD);
  // With good arguments and no kernel the answer is this code, although C_Initialize succeeded
  // above.
  EXPECT_EQ(p11->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr),
            CKR_CRYPTOKI_NOT_INITIALIZED);
  CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
  EXPECT_EQ(p11->C_SignInit(1, &mechanism, 1), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(p11->C_GetMechanismList(1, nullptr, &count), CKR_SLOT_ID_INVALID);
}

// Before C_Initialize and after C_Finalize every function but C_GetFunctionList and
// C_Initialize answers CKR_CRYPTOKI_NOT_INITIALIZED, whatever its arguments.
TEST_F(P11Frame, NotInitialisedEverywhere) {
  CK_ULONG count = 0;
  CK_SLOT_INFO slot{};
  CK_TOKEN_INFO token{};
  CK_SESSION_HANDLE session = 0;
  CK_SESSION_INFO sessionInfo{};
  CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
  CK_MECHANISM_INFO mechanismInfo{};
  CK_OBJECT_HANDLE object = 0;
  CK_SLOT_ID event = 0;
  CK_BYTE byte = 0;
  CK_FUNCTION_LIST_PTR list = nullptr;
  // Both passes run the same calls. The C_Initialize and C_Finalize pair at the end of the first
  // pass brings the module into the state the second one names.
  for (const char* phase : {"before C_Initialize", "after C_Finalize"}) {
    SCOPED_TRACE(phase);
    const struct {
      const char* name;
      CK_RV rv;
    } calls[] = {
        {"C_GetSlotList", p11->C_GetSlotList(CK_FALSE, nullptr, &count)},
        {"C_GetSlotInfo", p11->C_GetSlotInfo(1, &slot)},
        {"C_GetTokenInfo", p11->C_GetTokenInfo(1, &token)},
        {"C_GetMechanismList", p11->C_GetMechanismList(1, nullptr, &count)},
        {"C_GetMechanismInfo", p11->C_GetMechanismInfo(1, CKM_RSA_PKCS, &mechanismInfo)},
        {"C_OpenSession", p11->C_OpenSession(1, CKF_SERIAL_SESSION, nullptr, nullptr, &session)},
        {"C_CloseSession", p11->C_CloseSession(1)},
        {"C_GetSessionInfo", p11->C_GetSessionInfo(1, &sessionInfo)},
        {"C_Login", p11->C_Login(1, CKU_USER, nullptr, 0)},
        {"C_FindObjectsInit", p11->C_FindObjectsInit(1, nullptr, 0)},
        {"C_FindObjects", p11->C_FindObjects(1, &object, 1, &count)},
        {"C_SignInit", p11->C_SignInit(1, &mechanism, 1)},
        {"C_Sign", p11->C_Sign(1, &byte, 1, nullptr, &count)},
        {"C_DecryptInit", p11->C_DecryptInit(1, &mechanism, 1)},
        {"C_Decrypt", p11->C_Decrypt(1, &byte, 1, nullptr, &count)},
        {"C_GenerateRandom", p11->C_GenerateRandom(1, &byte, 1)},
        {"C_Digest", p11->C_Digest(1, &byte, 1, nullptr, &count)},
        {"C_WaitForSlotEvent", p11->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr)},
        {"C_Finalize", p11->C_Finalize(nullptr)},
    };
    // The calls were already made, in the listed order, while the array was initialised; here the
    // results are only compared. EXPECT lets one run name every function that answers differently.
    for (const auto& call : calls) EXPECT_EQ(call.rv, CKR_CRYPTOKI_NOT_INITIALIZED) << call.name;
    EXPECT_EQ(p11->C_GetFunctionList(&list), CKR_OK);
    ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
    ASSERT_EQ(p11->C_Finalize(nullptr), CKR_OK);
  }
}

// The caller check's export: the current challenge once, then a fresh one; other ids get 0.
TEST_F(P11Frame, GetDataAnswersTheChallengeOnce) {
  using GetDataProc = DWORD (*)(LONG, VARIANT, LONG, VARIANT*, LONG*);
  // The export is found by name, outside the function list, so the compiler cannot check the
  // signature: GetDataProc must match it by hand.
  const auto getData = reinterpret_cast<GetDataProc>(p11.Symbol("GetData"));
  ASSERT_NE(getData, nullptr);
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = static_cast<LONG>(0x90030009u);
  std::u16string answers[2];
  for (auto& answer : answers) {
    VARIANT value;
    VariantInit(&value);
    LONG result = 0;
    EXPECT_EQ(getData(0, id, 0, &value, &result), 0x21000001u);
    EXPECT_EQ(result, 0x21000001);
    ASSERT_EQ(value.vt, VT_BSTR);
    // Copies the text before VariantClear frees the BSTR. The length comes from SysStringLen, not
    // from a search for a zero.
    answer.assign(value.bstrVal, SysStringLen(value.bstrVal));
    VariantClear(&value);
    // 28 characters with one closing '=' is the length Base64 gives 20 bytes: seven groups of
    // four, the last holding two bytes.
    EXPECT_EQ(answer.size(), 28u);
    EXPECT_EQ(answer.back(), u'=');
  }
  // Reading the challenge uses it up, so the second call must return another one.
  EXPECT_NE(answers[0], answers[1]);
  // Null output pointers give an error code as the return value.
  EXPECT_EQ(getData(0, id, 0, nullptr, nullptr), 0xE100FFFCu);
  id.lVal = 0x80001110;
  VARIANT untouched;
  VariantInit(&untouched);
  // The preset 7 and 5 tell the two outputs apart for an id that is not answered: the variant
  // keeps its 7, while the result is overwritten with 0.
  untouched.vt = VT_I4;
  untouched.lVal = 7;
  LONG result = 5;
  EXPECT_EQ(getData(0, id, 0, &untouched, &result), 0u);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(untouched.lVal, 7);
}

}  // namespace
