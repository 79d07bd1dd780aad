// What the package model and the bid workflow ask of the main window, so that they never include
// the user interface: the user interface implements the interface and registers its window.
#pragma once

#include <QFileInfo>
#include <QMap>
#include <QString>

#include "tender/signer/model/operation_record.h"

class QEvent;
class QProgressBar;
class QWidget;

namespace tenmark {

class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // Records the command in progress (null clears it); while one is recorded the window's
  // operation timer waits.
  virtual void recordOperation(ALock* operation) = 0;
  virtual bool operationRunning() const = 0;
  // Hands the event to the window's thread; an event of type 1101 runs its action there.
  virtual void postToWindow(QEvent* event) = 0;
  // The window itself, as the parent of dialogs.
  virtual QWidget* dialogParent() = 0;
  // The status bar's progress bar, for long container writes.
  virtual QProgressBar* progressBar() = 0;
  // The file the window shows: a receipt, else an encrypted package, else the package.
  virtual QFileInfo packageFileInfo() const = 0;
  // An entry path as the user reads it ("heftung1/..." as "Award documents/...").
  virtual QString entryDisplayName(const QString& entryPath) const = 0;
  // The key table written anew from the package tree (text in: the stored content.xml); false
  // when the window has no tree to write it from.
  virtual bool rewriteContentXml(ALock*, QString&) { return false; }
  // The result values (key to text) of the contract documents' item at the entry path; empty
  // when there is none or it has none.
  virtual QMap<QString, QString> itemValues(ALock*, const QString&) { return {}; }
};

// The window's services while a window exists, else null.
WindowServices* windowServices();
void setWindowServices(WindowServices* services);

}  // namespace tenmark
