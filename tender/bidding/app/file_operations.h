// TX_DateiOperationen: the controller's object for everything that touches files: exchange
// mode and the paths of the exchange file, the settings file and the state kept in it, the
// start from the exchange file and the results written back, the import of a bid file into
// the open tender, the overwrite question, and the opening and saving of TX_BidFiles.
#pragma once

#include <QObject>
#include <QString>

#include "tender/bidding/app/settings_file.h"
#include "tender/bidding/files/bid_files.h"

namespace tendrix {

class TenDrix;

class TX_DateiOperationen final : public QObject {
  Q_OBJECT

 public:
  explicit TX_DateiOperationen(TenDrix& controller);

  bool exchangeMode() const { return m_exchangeMode; }
  void setExchangeMode(bool on) { m_exchangeMode = on; }
  const QString& exchangeFilePath() const { return m_exchangeFile; }
  // Stand-alone from now on: no results are written into an exchange file.
  void clearExchangeFile() { m_exchangeFile.clear(); }
  bool bidFileNew() const { return m_bidFileNew; }

  bool startFromExchange(const QString& path);
  bool writeExchangeResult();

  bool loadSettings();
  bool saveSettings();
  TX_SettingsData& settings() { return m_settings; }
  const QString& settingsPath() const { return m_settingsFile; }

  bool openFile(const QString& bidPath, const QString& tenderPath) { return m_files.openFile(bidPath, tenderPath); }
  bool save(const QString& path, GaebFormat format) { return m_files.save(path, format); }
  bool saveAs() { return m_files.saveAs(); }
  TX_BidFiles& files() { return m_files; }

  // The open dialogs of the menu: the chosen tender (bid) file, opened; empty when cancelled.
  QString openD83Dialog();
  QString openD84Dialog();
  void setCaption(const QString& bidPath, const QString& tenderPath);
  // Takes the entries of a bid file into the open tender; false when no file was chosen.
  // A test names the file directly (path not empty: no file dialog).
  bool importD84(const QString& path = {});
  // Exports the document, or the top-level section, after the export dialog and a file
  // dialog; false when the dialog was cancelled, there is no Award or a write failed. A test
  // names the code and the file directly (code not 0: no export dialog; path not empty: no
  // file dialog).
  bool exportFile(platform::gaeb::GaebElement* section, int code = 0, const QString& path = {});
  // True when the file exists and the user refuses to overwrite it.
  bool confirmOverwrite(const QString& path);

 signals:
  void commentsPermitted(bool permitted);

 private:
  TenDrix& m_controller;
  TX_BidFiles m_files;
  QString m_settingsFile;
  QString m_exchangeBidPath;
  bool m_bidFileNew = false;
  QString m_exchangeTenderPath;
  QString m_exchangeFile;
  bool m_exchangeMode = true;
  TX_SettingsData m_settings;
};

}  // namespace tendrix
