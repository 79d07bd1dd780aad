// TX_BidFiles: the one road by which a tender and its bid get into the working document
// (openFile: read, check, take the bid over, protocol, the shared final steps), the road out
// (save, saveAs: phase 84 in the bid's format through a temporary file), and the library runs
// under a progress dialog that both use.
#pragma once

#include <QString>
#include <QStringList>

namespace platform::gaeb {
class GAEB_GAEB;
class GXML_GAEB;
class GaebMessageList;
}  // namespace platform::gaeb

namespace tendrix {

class TX_FileHost;
enum class GaebFormat : int;

class TX_BidFiles final {
 public:
  explicit TX_BidFiles(TX_FileHost& host) : m_host(host) {}

  // Either path may be empty. See the README for the result of each format's road.
  bool openFile(const QString& bidPath, const QString& tenderPath);
  // True when the file was written; a failure shows the protocol "Die Speicherung wurde nicht
  // durchgeführt." and leaves the old file as it was.
  bool save(const QString& path, GaebFormat format);
  bool saveAs();

  // Library runs under the progress dialog.
  bool loadXml(platform::gaeb::GXML_GAEB& document, const QString& path, const QString& options, const QString& label);
  bool loadGaeb2000(platform::gaeb::GAEB_GAEB& model, const QString& path, const QString& label);
  bool loadGaeb90(platform::gaeb::GAEB_GAEB& model, const QString& path, const QString& label);
  void checkXml(platform::gaeb::GXML_GAEB& document);
  void checkGaeb2000(platform::gaeb::GAEB_GAEB& model);
  QString compareXml(platform::gaeb::GXML_GAEB& tender, platform::gaeb::GXML_GAEB& bid, const QString& tenderPath,
                     const QString& bidPath, bool* ok = nullptr);
  QString compareGaeb2000(platform::gaeb::GAEB_GAEB& tender, platform::gaeb::GAEB_GAEB& bid,
                          const QString& tenderPath, const QString& bidPath, bool flag, bool* ok = nullptr);
  void transferToXml(platform::gaeb::GAEB_GAEB& model, platform::gaeb::GXML_GAEB& document);

  // The protocol dialog ("Protokoll", modal) with the HTML text.
  void showProtocol(const QString& html);
  // One section: heading, ": ", the path, the protocol as HTML; the first opens the document.
  static QString protocolSection(bool first, const QString& heading, const QString& path, const QString& protocol);

  // Filters of the save dialog; what a test's save-as answers.
  static QStringList saveFilters();

 private:
  bool writeFormat(const QString& path, GaebFormat format, QString& protocol);
  void finish(const QString& bidPath);
  void failedSave(const QString& path, const QString& protocol);

  TX_FileHost& m_host;
};

}  // namespace tendrix
