// The driver step: the makers' driver libraries found by their names in an added library folder,
// the reader service's driver in the Windows folder by its version record; files that do not
// load or carry no record are left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/folders.h"
#include "platform/os/library.h"
#include "tender/tools/diagkit/driver_probe.h"
#include "tender/tools/diagkit/file_version.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

TEST(DriverProbe, ListsThePresentDriversInListOrderWithTheirRecords) {
  qem::testing::TempFolder folder("diagkit_drivers");
  fs::copy_file(TEST_DRIVER, folder.File("ct32.so"));
  qem::testing::WriteWholeFile(folder.File("ctpcsc32.so"), std::string("not a library"));
  ASSERT_TRUE(SetDllDirectoryA(folder.path().c_str()));
  const fs::path drivers = fs::path(platform::WindowsDir()) / "system32" / "drivers";
  fs::create_directories(drivers);
  fs::copy_file(TEST_DRIVER, drivers / "chysck2k.sys", fs::copy_options::overwrite_existing);

  const auto list = diagkit::driverFileList();
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.front(), "ctdeutin.dll");
  EXPECT_EQ(list.back(), (drivers / "chysck2k.sys").string());
  const auto found = diagkit::probeDrivers(list);
  SetDllDirectoryA(nullptr);
  ASSERT_EQ(found.size(), 2u);
  for (const auto& entry : found) {
    EXPECT_EQ(entry.fileName, "diagkit_test_driver");
    EXPECT_EQ(entry.maker, QEM_TEST_COMPANY);
    EXPECT_EQ(entry.description, "Kartenleser CT-API Treiber");
    EXPECT_FALSE(entry.version.empty());
  }

  // A ".sys" without a record, and a name of another type, are not listed.
  qem::testing::WriteWholeFile(drivers / "chysck2k.sys", std::string("no record"));
  EXPECT_TRUE(diagkit::probeDrivers({(drivers / "chysck2k.sys").string(), TEST_DRIVER}).empty());
  fs::remove(drivers / "chysck2k.sys");
  EXPECT_TRUE(diagkit::probeDrivers(diagkit::driverFileList()).empty());
}

TEST(FileVersion, ValuesOfTheRecordAndEmptyWithoutOne) {
  const diagkit::CFileVersion driver(TEST_DRIVER);
  EXPECT_TRUE(driver.isLoaded());
  EXPECT_EQ(driver.value("FileDescription"), "Kartenleser CT-API Treiber");
  EXPECT_EQ(driver.value("NoSuchKey"), "");
  qem::testing::TempFolder folder("diagkit_version");
  qem::testing::WriteWholeFile(folder.File("plain.txt"), std::string("text"));
  const diagkit::CFileVersion plain(folder.File("plain.txt"));
  EXPECT_FALSE(plain.isLoaded());
  EXPECT_EQ(plain.value("FileVersion"), "");
}

}  // namespace
