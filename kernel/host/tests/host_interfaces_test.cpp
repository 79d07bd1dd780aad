// Host interface objects as a module reaches them: by token, slot by slot, and the host query.
#include <gtest/gtest.h>

#include "core/config/module.h"
#include "core/config/module_token.h"
#include "kernel/base/event_ring.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"

namespace {

using namespace kernel_test;

constexpr DWORD kJobInterface = 0xF0010001u;
constexpr DWORD kTokenInterface = 0xF0010002u;
constexpr DWORD kReservedInterface = 0xF0010003u;
constexpr DWORD kCardInterface = 0xF0010004u;

CqemModule& Host(DWORD dataId) {
  CqemModule* module = CqemFindModule(CqemHostInterfaceToken(dataId));
  EXPECT_TRUE(module) << std::hex << dataId;
  return *module;
}

TEST(HostInterfaces, TokensMapBackToModuleShapedObjects) {
  for (DWORD id : {kJobInterface, kTokenInterface, kCardInterface}) {
    SCOPED_TRACE(id);
    CqemModule& host = Host(id);
    EXPECT_EQ(host.m_bLoaded, 1);
    EXPECT_EQ(host.m_hInstance, nullptr);
    tagSqemModuleInfo info{20, 0, 0, 0, 0};
    EXPECT_EQ(host.initialize(&info), static_cast<DWORD>(kNotSupported));
    EXPECT_EQ(host.finalize(), static_cast<DWORD>(kNotSupported));
    EXPECT_EQ(info.dwOrder, 0u);
  }
  CqemModule& reserved = Host(kReservedInterface);
  EXPECT_EQ(reserved.m_bLoaded, 0) << "calls the binder's way answer 0xE100FFF0 without a call";
  EXPECT_EQ(reserved.Initialize(nullptr), static_cast<DWORD>(kNotSupported));
  EXPECT_EQ(CqemHostInterfaceToken(0xF0010006u), 0u);
}

TEST(HostInterfaces, JobInterfaceReachesTheKernelWithoutTheExportsFilter) {
  CqemModule& host = Host(kJobInterface);
  LONG handle = 0;
  LONG result = kUntouched;
  EXPECT_EQ(host.SetJob(I4(0x2000), 0, &handle, &result), 0u) << "the slots return 0";
  EXPECT_EQ(result, kOk);
  VARIANT textId = Text(u"1");
  result = kUntouched;
  EXPECT_EQ(host.SetData(handle, textId, I4(1), 0, &result), 0u);
  EXPECT_EQ(result, 0) << "not refused: a data id of another type reads as id 0";
  VariantClear(&textId);
  result = kUntouched;
  EXPECT_EQ(host.SetData(handle, I4(static_cast<LONG>(0xA0000001u)), I4(1), 0, &result), 0u);
  EXPECT_EQ(result, kOk) << "bit 0x20000000 is no refusal here";
  EXPECT_EQ(host.CloseJob(handle, 0, &result), 0u);
  EXPECT_EQ(result, 1);

  EXPECT_EQ(host.SetData(0x8003, I4(0x00018001), I4(9), kHostCall, &result), 0u);
  EXPECT_EQ(result, kOk);
  CqemEventRing::Event event;
  ASSERT_EQ(CqemKernel().m_events.Pop(event), static_cast<DWORD>(kOk));
  EXPECT_EQ(event.dwCode, 0x8003u);
  EXPECT_EQ(event.lWParam, -32767);
  EXPECT_EQ(event.dwLParam, 9u);

  EXPECT_EQ(host.DoJob(0x1200, Empty(), kHostCall, &result), 0u);
  EXPECT_EQ(result, 0) << "job 0x1200 without the document module";
}

TEST(HostInterfaces, HostQueryAnswersInterfacesAndTime) {
  CqemModule& host = Host(kJobInterface);
  LONG result = 0;
  VARIANT value = Text(u"caller's text");
  VARIANT anyId = Text(u"any id");
  EXPECT_EQ(host.GetData(static_cast<LONG>(kCardInterface), anyId, kHostCall, &value, &result), 0u);
  VariantClear(&anyId);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(CqemFindModule(value.ulVal), &Host(kCardInterface)) << "whatever data id is passed";

  EXPECT_EQ(host.GetData(static_cast<LONG>(0xC0000006u), I4(0), kHostCall, &value, &result), 0u);
  EXPECT_EQ(result, kOk);
  const std::u16string now = TextOf(value);
  ASSERT_EQ(now.size(), 15u);
  EXPECT_EQ(now.back(), u'Z');
  EXPECT_EQ(now.substr(0, 2), u"20");

  struct Case {
    const char* name;
    DWORD query;
    bool nullOut;
    LONG expected;
  };
  const Case kCases[] = {
      {"unknown query", 0xF0010009u, false, kBadParameter},
      {"token interface, null out", kTokenInterface, true, kBadParameter},
      {"time, null out", 0xC0000006u, true, kNullPointer},
  };
  VariantClear(&value);
  value = I4(77);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host.GetData(static_cast<LONG>(c.query), I4(0), kHostCall,
                           c.nullOut ? nullptr : &value, &result),
              0u);
    EXPECT_EQ(result, c.expected);
  }
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 77) << "an unknown query leaves the out value alone";
}

TEST(HostInterfaces, TokenAndCardInterfacesKnowNoTokenOrCardYet) {
  CqemModule& token = Host(kTokenInterface);
  LONG handle = 0;
  LONG result = kUntouched;
  EXPECT_EQ(token.SetJob(I4(1), 0, &handle, &result), 0u);
  EXPECT_EQ(token.DoJob(1, Empty(), kHostCall, &result), 0u);
  EXPECT_EQ(token.CloseJob(1, 0, &result), 0u);
  EXPECT_EQ(result, kUntouched) << "the token interface's job slots do nothing";
  EXPECT_EQ(token.SetData(0, I4(8), I4(0), kHostCall, &result), 0u);
  EXPECT_EQ(result, kBadParameter) << "command 0";
  EXPECT_EQ(token.SetData(0x4201, I4(8), I4(0), kHostCall, &result), 0u);
  EXPECT_EQ(result, kBadHandle) << "an unknown token";
  VARIANT value = Empty();
  EXPECT_EQ(token.GetData(0x4204, I4(8), kHostCall, &value, &result), 0u);
  EXPECT_EQ(result, kBadHandle);

  CqemModule& card = Host(kCardInterface);
  EXPECT_EQ(card.SetJob(I4(0x4210), 0, nullptr, &result), static_cast<DWORD>(kBadParameter));
  EXPECT_EQ(result, kBadParameter) << "returned and stored";
  EXPECT_EQ(card.SetJob(I4(0x4210), 0, &handle, &result), 0u);
  EXPECT_EQ(result, kOk) << "a key registration job";
  EXPECT_EQ(card.CloseJob(handle, 0, &result), 0u);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(card.SetJob(I4(0x1234), 0, &handle, &result), 0u);
  EXPECT_EQ(result, kBadParameter);
  EXPECT_EQ(card.CloseJob(5, 0, &result), 0u);
  EXPECT_EQ(result, kBadHandle);
}

}  // namespace

namespace {

// The certificate registration walks a card's key entries by index through a 0x4212 job and
// keeps its marks and the security-environment text in them.
TEST(HostInterfaces, CardInterfaceWalksKeyEntriesByIndex) {
  auto card = std::make_shared<CqemCardEntry>();
  card->m_strDataFolder = "/data/";
  for (const char* container : {"R;1;SIG", "R;1;ENC"}) {
    auto key = std::make_unique<CqemCardKeyEntry>();
    key->m_strContainerName = container;
    key->m_lCertificateMark = 2;
    key->m_lKeyKind = 1;
    card->m_keys.Add(std::move(key));
  }
  ASSERT_TRUE(CqemSucceeded(CqemKernelCardLayer().AddCard(card)));
  CqemModule& cards = Host(kCardInterface);
  LONG job = 0, result = kUntouched;
  ASSERT_EQ(cards.SetJob(I4(static_cast<LONG>(kQemCardJobCertificateToken)),
                         static_cast<LONG>(card->Token()), &job, &result),
            0u);
  ASSERT_EQ(result, kOk);
  const auto index = I4(static_cast<LONG>(kQemKeyIndexItem));
  const auto item = [&](DWORD id) { return I4(static_cast<LONG>(id)); };
  VARIANT value = Empty();

  cards.SetData(job, index, I4(1), 0, &result);
  EXPECT_EQ(result, kOk);
  cards.GetData(job, item(QEMJOB_NP_TOKEN_CONTAINER), 0, &value, &result);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(TextOf(value), u"R;1;ENC");
  VariantClear(&value);
  VARIANT environment = Text(u"002241A4");
  cards.SetData(job, item(kQemKeySecurityEnvironmentItem), environment, 0, &result);
  VariantClear(&environment);
  EXPECT_EQ(result, kOk);
  cards.SetData(job, item(kQemKeyRegistrationFlagsItem), I4(5), 0, &result);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(card->m_keys.GetAt(1)->m_dwRegistrationFlags, 5u);
  EXPECT_STREQ(card->m_keys.GetAt(1)->m_strSecurityEnvironment.GetText(), "002241A4");
  EXPECT_EQ(card->m_keys.GetAt(0)->m_dwRegistrationFlags, 0u) << "only the selected entry";
  cards.GetData(job, item(kQemKeyRegistrationFlagsItem), 0, &value, &result);
  EXPECT_EQ(value.lVal, 5);

  cards.SetData(job, index, I4(2), 0, &result);
  EXPECT_EQ(result, 0) << "past the end";
  cards.SetData(job, item(kQemKeyRegistrationFlagsItem), I4(1), 0, &result);
  EXPECT_EQ(result, kBadParameter) << "nothing selected";

  cards.GetData(static_cast<LONG>(kQemCardDataFolderItem), I4(static_cast<LONG>(card->Token())),
                kHostCall, &value, &result);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(TextOf(value), u"/data/");
  VariantClear(&value);
  cards.CloseJob(job, 0, &result);
  EXPECT_EQ(result, kOk);
}

}  // namespace

namespace {

// The registration may rename a card and mark its repair (bit 31 of the flags), nothing else of
// the flags.
TEST(HostInterfaces, CardInterfaceTakesANewNameAndTheRepairMark) {
  auto card = std::make_shared<CqemCardEntry>();
  card->m_strCardName = "Signaturkarte";
  card->m_dwFlags = 2;
  ASSERT_TRUE(CqemSucceeded(CqemKernelCardLayer().AddCard(card)));
  CqemModule& cards = Host(kCardInterface);
  const VARIANT token = I4(static_cast<LONG>(card->Token()));
  LONG result = kUntouched;
  struct Change {
    DWORD id;
    VARIANT value;
    LONG expected;
  };
  VARIANT name = Text(u"DATEV MCard"), empty = Text(u"");
  const Change kChanges[] = {
      {QEMJOB_NP_SC_NAME, name, kOk},
      {QEMJOB_NP_SC_NAME, empty, kBadParameter},
      {QEMJOB_NP_SC_NAME, I4(5), kBadParameter},
      {QEMJOB_NP_SC_FLAGS, I4(static_cast<LONG>(kQemCardRepairedFlag)), kOk},
      {QEMJOB_NP_SC_FLAGS, I4(1), kBadParameter},
      {QEMJOB_NP_SC_FLAGS, I4(static_cast<LONG>(kQemCardRepairedFlag | 1u)), kBadParameter},
  };
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.id);
    cards.SetData(static_cast<LONG>(change.id), token, change.value, kHostCall, &result);
    EXPECT_EQ(result, change.expected);
  }
  VariantClear(&name);
  VariantClear(&empty);
  EXPECT_STREQ(card->m_strCardName.GetText(), "DATEV MCard");
  EXPECT_EQ(card->m_dwFlags, kQemCardRepairedFlag | 2u);
  VARIANT flags = Empty();
  cards.GetData(static_cast<LONG>(QEMJOB_NP_SC_FLAGS), token, kHostCall, &flags, &result);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(static_cast<DWORD>(flags.lVal), kQemCardRepairedFlag | 2u);
}

}  // namespace

namespace {

// The registration's repairs walk the card's PIN entries by index: display name and use limits.
TEST(HostInterfaces, CardInterfaceWalksPinEntriesByIndex) {
  auto card = std::make_shared<CqemCardEntry>();
  for (const char* name : {"QES-PIN", "PIN"}) {
    auto pin = std::make_unique<CqemPinEntry>();
    pin->m_strDisplayName = name;
    card->m_pins.Add(std::move(pin));
  }
  ASSERT_TRUE(CqemSucceeded(CqemKernelCardLayer().AddCard(card)));
  CqemModule& cards = Host(kCardInterface);
  LONG job = 0, result = kUntouched;
  ASSERT_EQ(cards.SetJob(I4(static_cast<LONG>(kQemCardJobCertificateToken)),
                         static_cast<LONG>(card->Token()), &job, &result),
            0u);
  const auto item = [](DWORD id) { return I4(static_cast<LONG>(id)); };
  VARIANT value = Empty();
  cards.SetData(job, item(kQemPinIndexItem), I4(1), 0, &result);
  EXPECT_EQ(result, kOk);
  cards.GetData(job, item(QEMJOB_NP_PIN_DISPLAYNAME), 0, &value, &result);
  EXPECT_EQ(TextOf(value), u"PIN");
  VariantClear(&value);
  VARIANT renamed = Text(u"Karten-PIN");
  cards.SetData(job, item(QEMJOB_NP_PIN_DISPLAYNAME), renamed, 0, &result);
  VariantClear(&renamed);
  EXPECT_EQ(result, kOk);
  cards.SetData(job, item(0x80001540u), I4(0), 0, &result);
  EXPECT_EQ(result, kOk);
  EXPECT_STREQ(card->m_pins.GetAt(1)->m_strDisplayName.GetText(), "Karten-PIN");
  EXPECT_EQ(card->m_pins.GetAt(1)->m_lUseLimits[1], 0);
  EXPECT_STREQ(card->m_pins.GetAt(0)->m_strDisplayName.GetText(), "QES-PIN") << "only the selected";
  cards.GetData(job, item(0x80001530u), 0, &value, &result);
  EXPECT_EQ(value.lVal, 1);
  cards.SetData(job, item(kQemPinIndexItem), I4(2), 0, &result);
  EXPECT_EQ(result, 0) << "past the end";
  cards.SetData(job, item(0x80001530u), I4(0), 0, &result);
  EXPECT_EQ(result, kBadParameter) << "nothing selected";
  cards.CloseJob(job, 0, &result);
}

}  // namespace

namespace {

// The registration takes an ignored certificate's key entry out of the card's list; a job that
// had selected it selects nothing afterwards, and the walk by index sees the entries that stay.
TEST(HostInterfaces, CardInterfaceRemovesTheSelectedKeyEntry) {
  auto card = std::make_shared<CqemCardEntry>();
  for (const char* container : {"R;1;SIG", "R;1;ENC", "R;1;AUT"}) {
    auto key = std::make_unique<CqemCardKeyEntry>();
    key->m_strContainerName = container;
    card->m_keys.Add(std::move(key));
  }
  ASSERT_TRUE(CqemSucceeded(CqemKernelCardLayer().AddCard(card)));
  CqemModule& cards = Host(kCardInterface);
  LONG remover = 0, watcher = 0, result = kUntouched;
  for (LONG* job : {&remover, &watcher})
    ASSERT_EQ(cards.SetJob(I4(static_cast<LONG>(kQemCardJobCertificateToken)),
                           static_cast<LONG>(card->Token()), job, &result),
              0u);
  const auto item = [](DWORD id) { return I4(static_cast<LONG>(id)); };
  cards.SetData(watcher, item(kQemKeyIndexItem), I4(1), 0, &result);
  cards.SetData(remover, item(kQemKeyIndexItem), I4(1), 0, &result);
  cards.SetData(remover, item(kQemKeyRemoveItem), I4(0), 0, &result);
  EXPECT_EQ(result, kOk);
  ASSERT_EQ(card->m_keys.GetCount(), 2u);
  EXPECT_STREQ(card->m_keys.GetAt(1)->m_strContainerName.GetText(), "R;1;AUT");
  VARIANT value = Empty();
  cards.GetData(watcher, item(QEMJOB_NP_TOKEN_CONTAINER), 0, &value, &result);
  EXPECT_EQ(result, 0) << "the other job's selection went with the entry";
  cards.SetData(remover, item(kQemKeyRemoveItem), I4(0), 0, &result);
  EXPECT_EQ(result, kBadParameter) << "nothing selected any more";
  EXPECT_EQ(card->m_keys.GetCount(), 2u);
  for (LONG job : {remover, watcher}) cards.CloseJob(job, 0, &result);
}

// Of a card's card-application module flags the registration may set only the export bit.
TEST(HostInterfaces, CardInterfaceSetsOnlyTheApplicationsExportFlag) {
  auto card = std::make_shared<CqemCardEntry>();
  ASSERT_TRUE(CqemSucceeded(CqemKernelCardLayer().AddCard(card)));
  CqemModule& cards = Host(kCardInterface);
  const VARIANT token = I4(static_cast<LONG>(card->Token()));
  LONG result = kUntouched;
  cards.SetData(static_cast<LONG>(kQemCardAppFlagsItem), token,
                I4(static_cast<LONG>(kQemCardAppExportFlag)), kHostCall, &result);
  EXPECT_EQ(result, kBadParameter) << "a card without a card application";

  CqemCardModuleEntry application;
  application.m_lFlags = 0x40000;
  card->m_pCardAppModule = &application;
  struct FlagCase {
    LONG value;
    LONG expected;
  };
  const FlagCase kFlagCases[] = {{static_cast<LONG>(kQemCardAppExportFlag), kOk},
                                 {0x1, kBadParameter},
                                 {static_cast<LONG>(kQemCardAppExportFlag | 0x1), kBadParameter}};
  for (const FlagCase& change : kFlagCases) {
    SCOPED_TRACE(change.value);
    cards.SetData(static_cast<LONG>(kQemCardAppFlagsItem), token, I4(change.value), kHostCall,
                  &result);
    EXPECT_EQ(result, change.expected);
  }
  VARIANT flags = Empty();
  cards.GetData(static_cast<LONG>(kQemCardAppFlagsItem), token, kHostCall, &flags, &result);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(static_cast<DWORD>(flags.lVal), 0x40000u | kQemCardAppExportFlag);
  card->m_pCardAppModule = nullptr;
}

}  // namespace
