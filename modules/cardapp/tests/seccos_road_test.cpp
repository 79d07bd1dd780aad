// The banking context over the simulated SECCOS card in the vpcd reader: identified through
// qem1seccos, registered by the test card application on the savings banks' row, opened by
// 0x4500 with the reader, the card description and the card name, reported by 0x4700 and
// closed by 0x4600.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/kernel.h"
#include "kernel/seccos_context.h"
#include "kernel/tests/kernel_test_support.h"
#include "kernel/workflow_job.h"
#include "kernel/wrap_iqem_job.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "testing/cardsim/card_profile.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using cardapp_test::Pki;
using cardapp_test::Text;

constexpr DWORD kReader = 0x80001110u, kCardType = 0x80001280u, kCardName = 0x80001230u,
                kOutput = 0x800010D0u;

std::string Item(IqemJob* job, DWORD id) {
  VARIANT value = kernel_test::Empty();
  LONG result = 0;
  job->GetData(kernel_test::I4(static_cast<LONG>(id)), 0, &value, &result);
  std::string out = "-";
  if (value.vt == VT_BSTR) {
    const std::u16string text = kernel_test::TextOf(value);
    out.assign(text.begin(), text.end());
  } else if (value.vt == VT_I4) {
    out = std::to_string(value.lVal);
  }
  VariantClear(&value);
  return out;
}

class SeccosRoad : public cardapp_test::CardRoad {
 protected:
  void SetUp() override {
    CardRoad::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    for (const char* name : {"qem1seccos.so", "qem1seccos.ini"})
      fs::copy_file(stage / name, m_folder / name, fs::copy_options::skip_existing);
    fs::copy_file(QEM_SECCOS_TEST_APP, m_folder / "qem2ds2.so", fs::copy_options::skip_existing);
    setenv("QEM_SECCOS_TEST_CERTS", (Pki(qem::testing::kCardCertDer) + ";" + Pki("ocsp.der")).c_str(), 1);
    CqemKernelSeccosContext() = CqemSeccosContext{};
  }
  void TearDown() override {
    CqemKernelSeccosContext() = CqemSeccosContext{};
    unsetenv("QEM_SECCOS_TEST_CERTS");
    CoUninitialize();
    CardRoad::TearDown();
  }
  DWORD Run(DWORD kind, IqemJob* job) {
    CqemWrapIqemJob wrapper(job);
    CqemFileJob workflow(kind, m_kernel);
    return workflow.Run(&wrapper);
  }
  CqemSEM m_kernel;
};

TEST_F(SeccosRoad, TheSimulatedCardOpensReportsAndClosesTheContext) {
  Start();
  Insert(qem::cardsim::SeccosProfile(qem::testing::PkiDir()));
  Identify();
  const auto card = Card();
  ASSERT_TRUE(card) << KernelLog();
  ASSERT_TRUE(card->m_pCardAppModule) << KernelLog();
  ASSERT_EQ(card->m_keys.GetCount(), 2u) << KernelLog();

  auto open = kernel_test::NewJob1(0x4500);
  ASSERT_EQ(Run(13, open.Get()), QEM_S_OK) << KernelLog();
  EXPECT_EQ(Item(open.Get(), kReader), m_reader);
  EXPECT_NE(Item(open.Get(), kCardType).find("SECCOS"), std::string::npos);
  EXPECT_EQ(Item(open.Get(), kCardName), Text(card->m_strCardName));
  EXPECT_EQ(CqemSeccosContextUsable(), QEM_S_OK);

  auto state = kernel_test::NewJob1(0x4700);
  EXPECT_EQ(Run(15, state.Get()), QEM_S_OK);
  EXPECT_EQ(Item(state.Get(), kOutput), "1");
  EXPECT_EQ(Item(state.Get(), QEMJOB_NP_TOKEN_CONTAINER),
            Text(card->m_strAtrText) + ";" + Text(card->m_strCardName) + ";00A4020C02C001");

  auto close = kernel_test::NewJob1(0x4600);
  EXPECT_EQ(Run(14, close.Get()), QEM_S_OK);
  auto again = kernel_test::NewJob1(0x4600);
  EXPECT_EQ(Run(14, again.Get()), QEM_E_INVALID_PARAMETER);
}

}  // namespace
