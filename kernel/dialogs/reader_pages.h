// The reader sheet's pages (command 0x16nn): the reader (415), its card (416), the card's
// certificates (417) and its PINs (530), showing the kernel's token and card records; the PIN
// page starts the card layer's PIN operations. Control ids are the widgets' object names.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "platform/os/types.h"

class CqemCardEntry;
class CqemCardKeyEntry;
class CqemOptionsClient;
class CqemPinEntry;
class CqemTokenEntry;
class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The PIN's name as the PIN page shows it: without the separator that ends it in the card's
// PIN list ("PIN;" shows "PIN").
std::string CqemShownPinName(const CqemPinEntry& pin);

// The description the PIN page shows: the name, the lengths given, and with the diagnostic
// option (0x80000001) the PIN's other attributes.
std::string CqemPinDescription(const CqemPinEntry& pin, bool diagnostics);

class CqemDlgPpPropSct final : public QWidget {
 public:
  CqemDlgPpPropSct(const CqemTokenEntry& entry, QWidget* parent);
  QLineEdit* ReaderName() const noexcept { return m_name; }
  QLineEdit* AccessMethod() const noexcept { return m_access; }

 private:
  QLineEdit* m_name;
  QLineEdit* m_access;
};

class CqemDlgPpPropSc final : public QWidget {
 public:
  CqemDlgPpPropSc(const CqemCardEntry& card, QWidget* parent);
  QLineEdit* CardName() const noexcept { return m_name; }
  QLineEdit* CardNumber() const noexcept { return m_number; }
  QLineEdit* CardOs() const noexcept { return m_os; }

 private:
  QLineEdit* m_name;
  QLineEdit* m_number;
  QLineEdit* m_os;
};

class CqemDlgPpPropScCerts final : public QWidget {
 public:
  CqemDlgPpPropScCerts(CqemCardEntry& card, QWidget* parent, bool diagnostics);
  void OnSelectionChanged();
  QListWidget* List() const noexcept { return m_list; }
  QPlainTextEdit* Description() const noexcept { return m_description; }
  QPushButton* Details() const noexcept { return m_details; }

 private:
  std::vector<CqemCardKeyEntry*> m_rows;
  bool m_bDiagnostics;
  QListWidget* m_list;
  QPlainTextEdit* m_description;
  QPushButton* m_details;
};

class CqemDlgPpPropScPins final : public QWidget {
 public:
  CqemDlgPpPropScPins(CqemCardEntry& card, QWidget* parent, bool diagnostics);
  void OnSelectionChanged();
  QListWidget* List() const noexcept { return m_list; }
  QPlainTextEdit* Description() const noexcept { return m_description; }
  // 534 check, 533 verify, 532 activate, 4 change, 5 unblock.
  QPushButton* Button(int id) const;

 private:
  void Run(int id);
  CqemCardEntry& m_card;
  bool m_bDiagnostics;
  QListWidget* m_list;
  QPlainTextEdit* m_description;
  std::vector<QPushButton*> m_buttons;
};
