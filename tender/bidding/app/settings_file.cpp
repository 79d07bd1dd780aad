/*
 * Keeps the application's settings as a small XML document with the root Tendrix, in spite of the
 * .ini name. settingsFilePath picks the place, loadSettingsFile copies what it finds into the
 * caller's TX_SettingsData, and saveSettingsFile builds the document anew from such data. Loading
 * and saving must agree on the element names; the bidder texts get this from one shared table.
 */
#include "tender/bidding/app/settings_file.h"

#include <cstdlib>

#include <QDir>
#include <QFile>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"
#include "platform/os/path.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/files/safe_write.h"

namespace tendrix {
namespace {

using platform::gaeb::GaebElement;

// The eleven bidder texts kept in the file, in its order.
struct BidderField {
  // The element name under BieterDaten, used for reading and writing alike; after a change, texts
  // saved under the old name are no longer found.
  const char* name;
  QString BidderAddress::*field;
};
// Pointers to members let one loop serve all fields in both directions, so a new bidder text needs
// only a new row here.
constexpr BidderField kBidderFields[] = {
    {"FirmennameZeile1", &BidderAddress::name1}, {"FirmennameZeile2", &BidderAddress::name2},
    {"FirmennameZeile3", &BidderAddress::name3}, {"FirmennameZeile4", &BidderAddress::name4},
    {"StrassePostfach", &BidderAddress::street}, {"PLZ", &BidderAddress::postcode},
    {"Ort", &BidderAddress::town},               {"Ansprechpartner", &BidderAddress::contact},
    {"Telefon", &BidderAddress::phone},          {"Fax", &BidderAddress::fax},
    {"Email", &BidderAddress::email}};

int numberOfChild(const GaebElement* owner, const char* name) {
  return static_cast<int>(settingsNumber(textOf(owner, name)));
}

void addNumber(GaebElement& owner, const char* name, long long value) { owner.AppendElement(name)->SetInteger(value); }

}  // namespace

// atol reads the leading number and ignores the rest: "120px" gives 120, while "abc" and an empty
// text give 0. Bad input is therefore not reported.
long settingsNumber(const QString& text) { return std::atol(text.toLatin1().constData()); }

QString settingsFilePath() {
  // APPDATA is the platform's CSIDL_APPDATA folder.
  char appData[MAX_PATH] = {};
  const HRESULT found = SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
  const bool known = SUCCEEDED(found) && appData[0] != '\0';
  QDir base(known ? QString::fromUtf8(appData) : QDir::currentPath());
  QDir folder = base;
  // A failed cd() leaves a QDir unchanged, so folder is still base when the path is missing.
  // Ten-Mark is created only inside an existing ZYL; without ZYL the file lies directly in base.
  // The attempt works on a copy, so a half-finished walk never ends up in folder.
  if (!folder.cd(QStringLiteral("ZYL/Ten-Mark"))) {
    QDir zyl = base;
    if (zyl.cd(QStringLiteral("ZYL")) && zyl.mkdir(QStringLiteral("Ten-Mark")) && zyl.cd(QStringLiteral("Ten-Mark")))
      folder = zyl;
  }
  return folder.filePath(QStringLiteral("tendrix.ini"));
}

bool loadSettingsFile(const QString& path, TX_SettingsData& data) {
  platform::gaeb::GXML_GAEB document;
  document.SetOptions("anyObject");
  document.SetRootName("Tendrix");
  // A missing or unreadable file, like one without Main below, returns before data is touched, so
  // the caller's values stay.
  if (!QFile::exists(path) || !document.Read(QFile::encodeName(path).toStdString(), "anyObject")) return false;
  const GaebElement& root = document.Root();
  const GaebElement* main = childOf(&root, "Main");
  if (!main) return false;
  // Each group is optional, and a missing one keeps the values in data. A group that is there sets
  // all its numbers.
  if (const GaebElement* pos = childOf(main, "Pos")) {
    data.left = numberOfChild(pos, "Left");
    data.top = numberOfChild(pos, "Top");
    data.right = numberOfChild(pos, "Right");
    data.bottom = numberOfChild(pos, "Bottom");
  }
  if (const GaebElement* search = childOf(main, "Search"))
    data.searchPos = QPoint(numberOfChild(search, "Left"), numberOfChild(search, "Top"));
  if (const GaebElement* search = childOf(main, "ExtSearch"))
    data.extSearchPos = QPoint(numberOfChild(search, "Left"), numberOfChild(search, "Top"));
  if (const GaebElement* sizes = childOf(main, "MainSizes")) data.mainSize = numberOfChild(sizes, "0");
  if (const GaebElement* sizes = childOf(main, "TableSizes")) data.tableSize = numberOfChild(sizes, "0");
  if (const GaebElement* sizes = childOf(main, "TopSizes")) data.topSize = numberOfChild(sizes, "0");
  if (const GaebElement* bidder = childOf(&root, "BieterDaten"))
    for (const BidderField& field : kBidderFields) data.bidder.*field.field = textOf(bidder, field.name);
  // The element names count from 1, the array from 0: "1" is recentFiles[0] and "4" is
  // recentFiles[3].
  if (const GaebElement* recent = childOf(&root, "LastUsedFiles"))
    for (int i = 0; i < 4; ++i) data.recentFiles[i] = textOf(recent, std::to_string(i + 1));
  return true;
}

// Starts from an empty document, so only what data holds gets into the saved file.
bool saveSettingsFile(const QString& path, const TX_SettingsData& data) {
  platform::gaeb::GXML_GAEB document;
  document.SetOptions("anyObject");
  document.SetRootName("Tendrix");
  GaebElement& root = document.Root();
  GaebElement* main = root.AppendElement("Main");
  GaebElement* pos = main->AppendElement("Pos");
  addNumber(*pos, "Left", data.left);
  addNumber(*pos, "Top", data.top);
  addNumber(*pos, "Right", data.right);
  addNumber(*pos, "Bottom", data.bottom);
  GaebElement* mainSizes = main->AppendElement("MainSizes");
  addNumber(*mainSizes, "0", data.mainSize);
  addNumber(*mainSizes, "1", data.mainSize1);
  addNumber(*main->AppendElement("TableSizes"), "0", data.tableSize);
  GaebElement* topSizes = main->AppendElement("TopSizes");
  addNumber(*topSizes, "0", data.topSize);
  addNumber(*topSizes, "1", data.topSize1);
  GaebElement* bottomSizes = main->AppendElement("BottomSizes");
  addNumber(*bottomSizes, "0", data.bottomSize0);
  addNumber(*bottomSizes, "1", data.bottomSize1);
  for (const auto& [name, point] : {std::pair{"Search", data.searchPos}, std::pair{"ExtSearch", data.extSearchPos}}) {
    // QPoint::isNull() is true for (0, 0), which thus stands for a position not set. The element
    // is then left out, and the next load keeps its preset value.
    if (point.isNull()) continue;
    GaebElement* search = main->AppendElement(name);
    addNumber(*search, "Left", point.x());
    addNumber(*search, "Top", point.y());
  }
  GaebElement* bidder = root.AppendElement("BieterDaten");
  for (const BidderField& field : kBidderFields)
    bidder->AppendElement(field.name)->SetText((data.bidder.*field.field).toStdString());
  GaebElement* recent = root.AppendElement("LastUsedFiles");
  for (int i = 0; i < 4; ++i) recent->AppendElement(std::to_string(i + 1))->SetText(data.recentFiles[i].toStdString());
  return writeXmlSafely(document, path);
}

}  // namespace tendrix
