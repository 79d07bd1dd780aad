// The request address on a recording loopback service: registry address with and without "?"
// and a query, with and without Parameter, the product per version, the module-list digest.
#include "tools/update/update_query.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/result_codes.h"
#include "modules/support/download/download.h"
#include "platform/os/registry.h"
#include "testing/http_file_server.h"
#include "testing/command.h"
#include "tools/update/tests/package_fixture.h"
#include "tools/update/update_build_settings.h"

namespace {

using namespace update::testing;
using qem::testing::HttpFileServer;

// SHA-1 of nothing, Base64, percent-encoded.
constexpr const char* kEmptyDigest = "2jmj7l5rSw0yVb%2FvlWAYkK%2FYBwk%3D";

void SetValue(const std::string& key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

// The result is dropped because the key may not exist yet, which is just as good for the caller.
void DeleteKey(const std::string& key) { (void)RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str()); }

std::string QueryText(const CqemString& s) { return std::string(s.GetText()); }

// Every case goes the whole way: values into the registry, settings read back, digest and address
// built, a real download made. The comparison uses the target the server received, so changes made
// on the way by the download class would show as well.
TEST(UpdateQuery, RequestAddressTable) {
  const std::string served = FreshFolder("served");
  WriteFile(served + "/update.php", "not a package");
  const std::string install = FreshFolder("install") + "/";
  // A module list whose digest openssl gives.
  WriteFile(install + "qemModules.cfg", "qem0pcsc.dll\r\nqem1cos.dll\r\n");
  // The path is passed as "$0", the first argument after the command text, so the shell does not
  // parse it. The 20 digest bytes become 28 Base64 characters on one line, the last of them "=".
  const auto dgst =
      qem::testing::RunCommand({"sh", "-c", "openssl dgst -sha1 -binary \"$0\" | openssl base64 -A",
                                install + "qemModules.cfg"});
  ASSERT_EQ(dgst.exitCode, 0) << dgst.output;
  std::string listDigest;
  // Escapes the three Base64 characters that have a meaning in a query, so "a+b/c=" becomes
  // "a%2Bb%2Fc%3D". An unescaped "+" could be read as a space.
  for (char c : dgst.output) {
    if (c == '+')
      listDigest += "%2B";
    else if (c == '/')
      listDigest += "%2F";
    else if (c == '=')
      listDigest += "%3D";
    else if (c != '\n')
      listDigest += c;
  }

  HttpFileServer server(served);
  struct Case {
    const char* name;
    const char* version;
    std::string address;  // registry default value; empty: none
    std::string parameter;
    std::string expected;
  };
  const std::string base = server.url() + "/update.php";
  // The table fixes how the parts are joined: a plain address gets "?", one ending in "?" gets
  // nothing more, one with a query gets a further "?", and a Parameter comes first, followed by
  // "&". In the last case the folder holds only qemModules.cfg, which is not the list of
  // generation 2, so the digest is that of nothing.
  const Case kCases[] = {
      {"plain address", "3.2.1.0", base, "",
       "/update.php?PRODUCT=Varentek+Middleware+Version+3&MMVHASH=" + listDigest + "&FLAGS=256"},
      {"address ending in ?", "3.3.0.12", base + "?", "",
       "/update.php?PRODUCT=Halcyra&MMVHASH=" + listDigest + "&FLAGS=256"},
      {"address with a query", "9.0.0.1", base + "?channel=beta", "",
       "/update.php?channel=beta?PRODUCT=Varentek&MMVHASH=" + listDigest + "&FLAGS=256"},
      {"with Parameter", "", base, "customer=42",
       "/update.php?customer=42&PRODUCT=Varentek&MMVHASH=" + listDigest + "&FLAGS=256"},
      {"generation 2, module list missing", "2.4.0.1", base, "",
       std::string("/update.php?PRODUCT=Varentek+Quillbox&MMVHASH=") + kEmptyDigest + "&FLAGS=256"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both product trees go before each case. Otherwise a Parameter such as "customer=42" would
    // remain and turn up in the query of a later case with the same key.
    DeleteKey("SOFTWARE\\Quillbox");
    DeleteKey("SOFTWARE\\Varentek");
    CqemString version;
    version.SetText(c.version);
    const CqemUpdGeneration& generation = CqemUpdGenerationFor(version);
    SetValue(generation.installKey, "InstallDir", install);
    SetValue(std::string(generation.installKey) + "\\ProductUpdate", nullptr, c.address);
    // An empty parameter means the value is not written at all, so these cases cover a missing
    // value, not an empty one.
    if (!c.parameter.empty())
      SetValue(std::string(generation.installKey) + "\\ProductUpdate", "Parameter", c.parameter);

    CqemUpdSettings settings;
    ASSERT_TRUE(CqemUpdReadSettings(settings, generation));
    EXPECT_EQ(QueryText(settings.installFolder), install);
    const CqemString digest =
        CqemUpdModuleListDigest(settings.installFolder, CqemString(), generation);
    const CqemString address = CqemUpdRequestAddress(
        settings.serverUrl.GetText(), settings.requestParameter, generation.product, digest);
    CqemDownload download;
    CqemString target;
    target.SetText((served + "/answer.bin").c_str());
    EXPECT_EQ(download.DoDownload(kDownloadToNamedFile, address.GetText(), CqemString(), target),
              QEM_S_OK);
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(server.request_targets().empty());
    // The server lives through all cases and collects their requests, so only the last one belongs
    // to this case.
    EXPECT_EQ(server.request_targets().back(), c.expected);
  }
}

TEST(UpdateQuery, WithoutSettingsThePrimaryEndpointAndTheProgramFolder) {
  DeleteKey("SOFTWARE\\Varentek");
  CqemUpdSettings settings;
  const CqemUpdGeneration& generation = CqemUpdGenerationFor(CqemString());
  // Missing registry values are no error: the read succeeds and fills in the built-in primary
  // endpoint, leaving the install folder empty.
  ASSERT_TRUE(CqemUpdReadSettings(settings, generation));
  EXPECT_EQ(QueryText(settings.serverUrl), update::kPrimaryEndpoint);
  EXPECT_TRUE(settings.installFolder.IsEmpty());
  // Without InstallDir the ProductUpdate key is not read at all.
  SetValue("SOFTWARE\\Varentek\\ProductUpdate", nullptr, "http://127.0.0.1:1/other");
  // A new object, so the result cannot be a value kept from the first read.
  CqemUpdSettings again;
  ASSERT_TRUE(CqemUpdReadSettings(again, generation));
  EXPECT_EQ(QueryText(again.serverUrl), update::kPrimaryEndpoint);

  const std::string program = FreshFolder("program") + "/";
  CqemString folder;
  folder.SetText(program.c_str());
  // With no install folder the program folder is used. It has no module list, so the result is the
  // SHA-1 of no bytes in plain Base64; the percent-encoding is added only when the request address
  // is built.
  EXPECT_EQ(QueryText(CqemUpdModuleListDigest(CqemString(), folder, generation)),
            "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
  // With neither folder there is no digest at all, which differs from the digest of a missing
  // list.
  EXPECT_TRUE(CqemUpdModuleListDigest(CqemString(), CqemString(), generation).IsEmpty());
}

}  // namespace
