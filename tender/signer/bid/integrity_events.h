// The events of the integrity check: messages (2100) and documents still to open (2101) go to
// the check's receiver, repaints of tree items (1101) to the main window.
#pragma once

#include <QEvent>
#include <QString>

#include <utility>
#include <vector>

#include "tender/signer/ui/main_window_event.h"

class DokuListViewItem;

namespace tenmark {

inline constexpr QEvent::Type kIntegrityMessageEventType = static_cast<QEvent::Type>(2100);
inline constexpr QEvent::Type kUnopenedDocumentEventType = static_cast<QEvent::Type>(2101);

// Severity: -1 a note after success, 0 success or information, 1 warning, 2 error.
class IntegrityMessageEvent final : public QEvent {
 public:
  IntegrityMessageEvent(int severity, QString text)
      : QEvent(kIntegrityMessageEventType), severity(severity), text(std::move(text)) {}
  const int severity;
  const QString text;
};

class UnopenedDocumentEvent final : public QEvent {
 public:
  explicit UnopenedDocumentEvent(DokuListViewItem* item)
      : QEvent(kUnopenedDocumentEventType), item(item) {}
  DokuListViewItem* const item;
};

// Repaints the listed tree items with their proxies' icons, last first; items deleted since the
// posting are passed over.
class ItemRepaintEvent : public MainWindowEvent {
 public:
  ItemRepaintEvent() = default;
  explicit ItemRepaintEvent(DokuListViewItem* item) { items.push_back(item); }
  void run() override;
  std::vector<DokuListViewItem*> items;
};

// The main window's repaint of the signature items after they were verified again.
class VerificationRepaintEvent final : public ItemRepaintEvent {};

// Posts a repaint of the item to the main window its tree lies in; nothing for null or an item
// outside a window.
void postItemRepaint(DokuListViewItem* item);

}  // namespace tenmark
