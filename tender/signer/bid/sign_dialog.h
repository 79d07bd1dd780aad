// Signing a binding of the package on the signature card: the documents collected, the bid
// summary confirmed in the dialog, the S/MIME message signed and stored as a new signature entry
// named after the signer's certificate.
#pragma once

#include <QDialog>
#include <QCursor>
#include <QEvent>
#include <QListWidget>
#include <QPixmap>
#include <QString>

#include <vector>

#include "tender/signer/model/operation_record.h"

class DokuListViewItem;
class QPushButton;
class QTextEdit;
class QTreeWidgetItem;
class RootItems;

namespace tenmark {

inline constexpr QEvent::Type kEntryTextEventType = static_cast<QEvent::Type>(2104);

// The first-column text of a new tree entry, posted to the signing's parent widget.
class EntryTextEvent final : public QEvent {
 public:
  explicit EntryTextEvent(QString text) : QEvent(kEntryTextEventType), text(std::move(text)) {}
  const QString text;
};

// The documents of a binding and how many items below it failed the integrity check.
struct SignableItems {
  std::vector<DokuListViewItem*> items;
  int failed = 0;
};

// Signature and stamp entries and everything below them are passed over; with code102Only only
// entries of type 102 are taken, but failures anywhere count.
SignableItems collectSignableItems(QTreeWidgetItem* item, bool code102Only);

// The shown path of a tree item: the titles of its package ancestors and its own, joined by "/".
QString signedDisplayName(DokuListViewItem* item);

}  // namespace tenmark

// A list of file names that look like links: clicking opens, nothing is selected.
class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  FileListBox(QWidget* parent, const QPixmap& icon);
  void insertItem(const QString& text);

 public slots:
  void slotOnItem(QListWidgetItem* item);
  void slotOnViewport();

 private:
  QCursor m_savedCursor;
  QPixmap m_icon;
};

class SignDialog : public QDialog {
  Q_OBJECT

 public:
  // Selection kinds: 0 the award documents, 1 their entries of type 102, 2 the bid.
  static constexpr int kAwardDocuments = 0;
  static constexpr int kRecipientEntries = 1;
  static constexpr int kBid = 2;

  // True when a new signature entry was stored.
  static bool sign(ALock* context, QWidget* parent, RootItems& roots, int kind, bool showDialog);
  // The package a signature of the context's window is of: the one the window names (the
  // package opened, also while the wizard works on a copy of it), else the open package's file.
  // The kernel's signature request and this dialog's title show it.
  static QString shownPackage(const ALock* context);

  SignDialog(ALock* context, QWidget* parent, const QByteArray& summary,
             const std::vector<DokuListViewItem*>& selection);

  // The summary as shown, with characters outside Latin-1 replaced.
  QString text() const;
  FileListBox* fileList() const { return m_list; }
  QPushButton* continueButton() const { return m_continue; }

 public slots:
  void accept() override;
  void listItemSelected(int index);

 private:
  QTextEdit* m_text;
  FileListBox* m_list;
  QPushButton* m_continue;
  QPushButton* m_cancel;
  std::vector<DokuListViewItem*> m_selection;
  ALock* m_context;
};
