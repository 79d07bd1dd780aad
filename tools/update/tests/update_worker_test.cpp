// The worker's steps: status texts when both endpoints fail, a stop before a step, and its
// private folder gone afterwards.
#include "tools/update/update_worker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/os/registry.h"
#include "testing/http_file_server.h"
#include "tools/update/tests/package_fixture.h"
#include "tools/update/update_ids.h"

namespace {

using qem::testing::HttpFileServer;
using update::testing::FreshFolder;

class UpdateWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    // No proxy left behind by another test: the fallback's name fails at once (.invalid).
    (void)RegDeleteTreeA(HKEY_CURRENT_USER,
                         "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
    m_server.set_behaviour(HttpFileServer::Behaviour::NotFound);
    m_settings.serverUrl.SetText((m_server.url() + "/update/update.php").c_str());
    m_settings.installFolder.SetText((FreshFolder("worker-installation") + "/").c_str());
  }
  HttpFileServer m_server{FreshFolder("worker-served")};
  CqemUpdSettings m_settings;
};

TEST_F(UpdateWorker, BothEndpointsFailingEndWithTheDownloadText) {
  std::vector<UINT> texts;
  std::vector<int> positions;
  std::string folder;
  {
    CqemUpdWorker worker(m_settings, CqemUpdGenerationFor(CqemString()), CqemString());
    worker.SetStatusFunction([&](UINT id) { texts.push_back(id); });
    worker.SetProgressFunction([&](int position) { positions.push_back(position); });
    EXPECT_EQ(worker.RunSteps(), 1);
    folder = worker.Folder();
    EXPECT_TRUE(worker.PackagePath().empty());
  }
  EXPECT_EQ(texts, (std::vector<UINT>{update::kTextStepPrepare, update::kTextStepDownload,
                                      update::kTextStepDownload, update::kTextDownloadFailed}));
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 2}));
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the private folder goes with the worker";
}

TEST_F(UpdateWorker, AStopBeforeAStepEndsTheRun) {
  CqemUpdWorker worker(m_settings, CqemUpdGenerationFor(CqemString()), CqemString());
  std::vector<UINT> texts;
  worker.SetStatusFunction([&](UINT id) {
    texts.push_back(id);
    if (id == update::kTextStepDownload) worker.Stop();  // during the download
  });
  EXPECT_EQ(worker.RunSteps(), 1);
  // The running download ends, the next step (the package check and unpacking) never starts.
  EXPECT_EQ(texts, (std::vector<UINT>{update::kTextStepPrepare, update::kTextStepDownload}));
  EXPECT_EQ(m_server.request_count(), 2);
  EXPECT_TRUE(worker.ArchivePath().empty());
}

}  // namespace
