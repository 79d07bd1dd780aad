// The check of service-entry sheets: every sheet "in process" runs through Ledgerly in
// check-only mode, one after another, and becomes "in process" or "inconsistent" by its answer.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QPointer>
#include <QProcess>

#include "tender/signer/ui/leb_exchange.h"

class QTreeWidgetItem;

class MainWindow;

class LebChecker final : public QObject {
  Q_OBJECT

 public:
  // window: whose sheet list is checked.
  explicit LebChecker(MainWindow* window, QObject* parent = nullptr);

  // Starts with the first sheet of the main window's sheet list; nothing without one, or when
  // a catalogue cannot be written.
  void check();
  // Starts the tool on the next sheet "in process" from the current one on.
  void checkNext();
  bool running() const { return m_process.state() != QProcess::NotRunning; }
  QProcess& process() { return m_process; }

 public slots:
  void CheckReturned();

 private:
  QTreeWidgetItem* nextSheet(QTreeWidgetItem* item) const;

  MainWindow* m_window;
  QPointer<QObject> m_viewGuard;  // the list the current item belongs to
  QTreeWidgetItem* m_current = nullptr;
  QDomDocument m_control;
  QDomElement m_leb;
  QProcess m_process;
  tenmark::WrittenFile m_sheet;
};
