// The options tests' surroundings: folders, the common store as a registry script, modes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/config/options_client.h"
#include "core/config/tests/options_test_server.h"

namespace options_test {

// Every kind of option the tests read, as a registry export: imported into the registry it is
// the test object's store, written as the client's script it is file mode's store.
std::string StoreScript();

// The section of the script that switches the kernel build's file mode on.
std::string SwitchSection(const char* value);

enum class Mode { File, Server };

// Per test: an apartment on the test thread, an empty registry, and folders of its own
// ("lib/" the library's folder, "app/" the program's, "tmp/" as TMPDIR, "docs/" as the
// documents folder).
class OptionsTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The client's places; program names the program file in app/.
  CqemOptionsPlaces Places(const char* program = "program") const;
  // Writes the script where this build's client looks for it.
  void WriteScript(const std::string& text) const;
  void ImportStore(const std::string& text) const;
  // HKLM\Software\Quillbox, InstallDir.
  void SetInstallDir(const std::string& folder) const;
  void StartServer(const ServerSettings& settings = {});

  // A client for the mode, not yet connected: the common store (plus extra sections) in the
  // script, or in the registry with the test object started; the mode is chosen as this
  // build's Connect chooses it.
  std::unique_ptr<CqemOptionsClient> Prepared(Mode mode, const ServerSettings& settings = {},
                                              const std::string& extra = "");
  // The same, connected (expecting success).
  std::unique_ptr<CqemOptionsClient> Connected(Mode mode, const ServerSettings& settings = {},
                                               const std::string& extra = "");

  std::string m_root;     // ends in '/'
  std::string m_library;  // m_root + "lib/"
  std::string m_temp;     // m_root + "tmp/"
  std::string m_documents;
  std::optional<RegisteredOptionsServer> m_server;
};

// The mode's name for parameterised tests.
std::string ModeName(const testing::TestParamInfo<Mode>& info);

}  // namespace options_test
