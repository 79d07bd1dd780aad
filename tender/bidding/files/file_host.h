// What the file operations need of the controller that owns the working document: its state
// (document, paths, formats, modified flag, options) and the few view actions an opening or a
// save takes. The controller implements it; tests implement it with a bare window.
#pragma once

#include <QString>

#include "platform/gaeb/daxml/gxml_document.h"
#include "tender/bidding/calc/bidder_address.h"
#include "tender/bidding/calc/calc_settings.h"
#include "tender/bidding/files/file_names.h"

class QWidget;

namespace tendrix {

struct TX_FileState {
  platform::gaeb::GXML_GAEB document;  // the working document
  QString tenderPath;
  GaebFormat tenderFormat = GaebFormat::None;
  QString bidPath;
  GaebFormat bidFormat = GaebFormat::None;
  bool modified = false;
  bool noVat = false;  // the exchange file's control no_vat
  TX_CalcSettings calc;
  // Version data of the last bid file read: version, date (DA XML) or month, year (GAEB 2000).
  QString bidVersion, bidVersionDate, bidVersionYear;
};

class TX_FileHost {
 public:
  virtual ~TX_FileHost() = default;
  virtual TX_FileState& fileState() = 0;
  // Parent of every box and dialog.
  virtual QWidget* mainWindow() = 0;
  // No view refers to a document node any more (selectNode with no node).
  virtual void releaseViews() = 0;
  // The views rebuilt after a document was loaded or replaced (askCompanyData).
  virtual void rebuildViews() = 0;
  // Pending field edits reach the document.
  virtual void flushEdits() = 0;
  virtual void setCaption(const QString& bidPath, const QString& tenderPath) = 0;
  // The bidder data kept in the settings.
  virtual BidderAddress settingsBidder() const = 0;
  // Exchange mode with a bid file the signing application marked new: nothing to ask.
  virtual bool bidFileExpectedNew() const = 0;
  // The tender's PrjInfo/BidCommPerm after a DA XML tender was opened.
  virtual void commentsPermitted(bool permitted) = 0;
};

}  // namespace tendrix
