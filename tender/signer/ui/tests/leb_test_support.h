// Shared by the service-entry sheet tests: a service-entry package with sheets and a catalogue,
// the main window with it open, the Ledgerly stand-in's settings and the package's entries.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/qt/dialog_script.h"
#include "tender/signer/ui/leb_exchange.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace leb_test {

// One type-32 file of the second volume. An empty status or number leaves its element out of the
// key table, so a test can tell a missing value from a given one. The text becomes the content of
// the entry, not part of the key table.
struct Sheet {
  std::string name, caption, status, number, text;
};

// A service-entry package: heftung1 with one document, heftung2 with a catalogue (type 31) and
// the sheets (type 32).
inline std::string SheetKeyTable(const std::string& url, const std::vector<Sheet>& sheets,
                                 const std::string& importId = "IMP_7") {
  // The values go into the XML as they stand, without escaping, so a test passes strings free of
  // characters such as & and <.
  std::string files;
  for (const Sheet& s : sheets)
    files += "<file><name>" + s.name + "</name><dattyp>32</dattyp><printed_string>" + s.caption +
             "</printed_string>" + (s.status.empty() ? "" : "<status>" + s.status + "</status>") +
             (s.number.empty() ? "" : "<number>" + s.number + "</number>") + "</file>";
  return views_test::KeyTable(
      "<modules><module name=\"lerf\" required=\"true\" disabled=\"false\"/></modules>"
      "<common><lerf_webservice_url>" + url + "</lerf_webservice_url><import_id>" + importId +
      "</import_id></common><structure>"
      "<file><name>heftung1</name><file><name>award.pdf</name></file></file>"
      "<file><name>heftung2</name><printed_string>Service sheets</printed_string>"
      "<file><name>kat.x31</name><dattyp>31</dattyp></file>" + files +
      "</file></structure>");
}

// The names must match those in SheetKeyTable: a sheet named s.x32 is listed there under heftung2
// and gets its bytes here as heftung2/s.x32.
inline std::vector<std::pair<std::string, std::string>> SheetEntries(const std::vector<Sheet>& sheets) {
  std::vector<std::pair<std::string, std::string>> entries = {{"heftung1/award.pdf", "award"},
                                                              {"heftung2/kat.x31", "catalogue"}};
  for (const Sheet& s : sheets) entries.push_back({"heftung2/" + s.name, s.text});
  return entries;
}

// The Ledgerly stand-in's behaviour for the runs of one test (see Ledgerly.java).
struct LedgerlyRun {
  // A null ready or append removes the variable, so a value from the surrounding shell cannot leak
  // into the run. The log path must be given.
  LedgerlyRun(const char* ready, const char* append, const std::string& log) {
    set("LEDGERLY_READY", ready);
    set("LEDGERLY_APPEND", append);
    setenv("LEDGERLY_LOG", log.c_str(), 1);
  }
  // Unsets the variables instead of restoring earlier values, so two runs must not overlap.
  ~LedgerlyRun() {
    for (const char* name : {"LEDGERLY_READY", "LEDGERLY_APPEND", "LEDGERLY_LOG"}) unsetenv(name);
  }
  static void set(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
};

class LebTest : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    // The number outlives a single test in this process, so it goes back to zero before the base
    // fixture sets up.
    tenmark::highestLebNumber() = 0;
    ViewsTest::SetUp();
  }
  void TearDown() override {
    // Failures the dialog script recorded fail the test here, even if its body did not look at
    // them.
    EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
    platform::ui::DialogScript::Deactivate();
    ViewsTest::TearDown();
  }
  bool OpenSheets(const std::vector<Sheet>& sheets, const std::string& url = "https://sheets.invalid/ws") {
    return Open(SheetKeyTable(url, sheets), SheetEntries(sheets));
  }
  // Looks only at the direct children of the first top-level item. Null means an empty tree or no
  // child with that name.
  DokuListViewItem* SheetItem(const std::string& name) const {
    QTreeWidgetItem* root = ContractView()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
      DokuListViewItem* item = DokuListViewItem::fromItem(root->child(i));
      if (item && item->proxy()->entry().name.toStdString() == name) return item;
    }
    return nullptr;
  }
  // Reads through the open package, so it can differ from SavedEntry until the package is saved.
  std::string Entry(const std::string& name) {
    QByteArray bytes;
    tenmark::TenMarkFile::instance().readFile(&operation, name.c_str(), bytes, false);
    return bytes.toStdString();
  }
  // The entry as the package file on disk holds it (Python's zipfile).
  std::string SavedEntry(const std::string& zip, const std::string& name) const {
    // Bytes that are not valid UTF-8 come back as replacement characters, so this suits text
    // entries and not a byte-for-byte comparison.
    return qem::testing::RunCommand({"python3", "-c",
                                     "import sys,zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2])"
                                     ".decode('utf-8', 'replace'))",
                                     zip, name})
        .output;
  }
  std::string ledgerlyLog = folder.File("ledgerly.log");
};

}  // namespace leb_test
