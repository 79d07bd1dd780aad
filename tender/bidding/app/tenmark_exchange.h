// TX_TenmarkExchange: the exchange file with the signing application (root GaebTool,
// ISO-8859-1). It names the tender and the bid file and passes the tender package's options;
// at the end the figures of the bid are added and the file is written back.
#pragma once

#include <QString>

#include "platform/gaeb/daxml/gxml_document.h"

class QWidget;

namespace tendrix {

class TX_Completion;
class TX_Totals;

class TX_TenmarkExchange final {
 public:
  TX_TenmarkExchange();

  // Parses the file (no DOCTYPE, no entities); on success keeps path and document.
  bool load(const QString& path);
  // The whole document in ISO-8859-1 (characters beyond it as character references), through
  // a temporary file beside the target; false when it cannot be written.
  bool save(const QString& path);
  const QString& path() const { return m_path; }

  // Attribute path of the single element with that tag; a null text without exactly one.
  QString filePath(const char* tag) const;
  QString tenderFilePath() const { return filePath("D83"); }
  QString bidFilePath() const { return filePath("D84"); }
  bool isBidFileNew() const;
  platform::gaeb::GaebElement* findControl(const QString& name) const;
  // The control tb_default; asks the bidder when its value is neither "true" nor "false" and
  // keeps the answer in the document.
  bool acceptClientDefaults(QWidget* parent);
  static bool askClientDefaults(QWidget* parent);
  QString contractType() const;
  int unitPriceDigits() const;
  bool noTotalDiscount() const { return stateFlag("no_total_discount"); }
  bool nullIsEmpty() const { return stateFlag("null_is_empty"); }
  bool showCsvExport() const { return stateFlag("show_csv_export"); }
  bool noVat() const;
  // The figures of the working document's award into D84 and state (see the README).
  void writeResults(platform::gaeb::GXML_GAEB& document, const TX_Completion& completion, const TX_Totals& totals);

  platform::gaeb::GXML_GAEB& document() { return m_document; }

 private:
  platform::gaeb::GaebElement* single(const char* tag) const;
  bool stateFlag(const char* name) const;

  QString m_path;
  platform::gaeb::GXML_GAEB m_document;
  bool m_loaded = false;
};

// "false" when absent or empty, "0" or "false" in any case; true for any other text.
bool exchangeBoolean(const std::string* text);

}  // namespace tendrix
