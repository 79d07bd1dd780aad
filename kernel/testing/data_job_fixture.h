// The data and signed-file job tests' world: Quillbox.Job1 objects as the callers' jobs, a
// test card (testing/pki keys through openssl) in place of the kernel's card road, and kernel
// dialogs whose confirmation and save dialog answer as the case says.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/byte_string.h"
#include "kernel/base/kernel.h"
#include "kernel/cards/card_layer.h"
#include "kernel/jobs/data_job_card.h"
#include "kernel/testing/signer_test_card.h"
#include "platform/automation/com_ptr.h"
#include "platform/os/types.h"
#include "platform/suite/jobserver/job_interface.h"

namespace data_job_test {

// A card of one reader with one key: signs DigestInfos as the signer tests' card does, and
// runs the raw key operation with openssl pkeyutl (no padding).
class TestDataCard final : public CqemDataJobCard {
 public:
  explicit TestDataCard(signer_test::Key key);
  DWORD FindKey(const CqemString& container, CqemSignerKey& out) override;
  DWORD Sign(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& digestInfo,
             CqemString& signature) override;
  DWORD SignBytes(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& data, DWORD flags,
                  CqemString& signature) override;
  DWORD UsePrivateKey(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& data, DWORD flags,
                      CqemString& out) override;

  std::shared_ptr<CqemCardEntry> m_card;  // reader "QemSim Leser 1", PIN "SigG;" for its key
  CqemPinEntry* m_pin = nullptr;
  std::vector<std::string> m_containers;  // every FindKey's container text
  int m_used = 0;                         // SignBytes and UsePrivateKey calls

 private:
  signer_test::Key m_key;
  signer_test::TestCard m_signer;
};

class DataJobTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A Quillbox.Job1 object of the id with the items set (texts and numbers).
  platform::ComPtr<IqemJob> NewJob(LONG jobId, const std::vector<std::pair<DWORD, std::string>>& texts,
                                   const std::vector<std::pair<DWORD, LONG>>& numbers = {});
  // The item as text, as a decimal number, or "-" when absent.
  std::string Item(IqemJob* job, DWORD id);
  // The item's base64 text decoded.
  std::string Bytes(IqemJob* job, DWORD id);
  // The worker of a data or file job kind over the job object, with the DoJob flags.
  DWORD RunData(DWORD kind, IqemJob* job, DWORD doJobFlags = 0);
  DWORD RunFile(DWORD kind, IqemJob* job, DWORD doJobFlags = 0);

  std::string File(const std::string& name) const { return m_folder + "/" + name; }

  CqemSEM m_kernel;
  std::string m_folder, m_log;

 public:
  static void Write(const std::string& path, const std::string& bytes);
  static std::string Read(const std::string& path);
  static std::string Base64(const std::string& bytes);
  // openssl with the arguments: exit code 0 and the output, or the failure's output.
  static std::pair<bool, std::string> Openssl(const std::vector<std::string>& args);
  // The part of a message box's log line that a numbered text gives: ": text -> ".
  static std::string BoxText(UINT number);

  // What the dialogs were asked and answer.
  static DWORD s_confirmAnswer;
  static int s_confirmed;
  static std::string s_saveAnswer;  // empty: cancel
  static std::vector<std::pair<std::string, std::string>> s_saveAsked;  // proposal, title text
};

}  // namespace data_job_test
