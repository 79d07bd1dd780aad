// CqemAddressBookSheet: the address book wizard behind the recipient dialog's "weitere..." button:
// a search page (template 419) and a result page (template 421) over CqemAddressBook.
#pragma once

#include <QString>
#include <QWidget>

#include "core/cert/cert_list.h"
#include "kernel/dialogs/address_book.h"
#include "platform/suite/ctl/property_sheet.h"

class CqemAddressBookSheet;
class CqemButton;
class CqemEdit;
class CqemRecipientDialog;
class CqemStatic;
class CqemTextEdit;
class QComboBox;
class QPushButton;
class QTreeWidget;

class CqemAddressBookSearchPage final : public QWidget {
 public:
  static constexpr int kTemplate = 419;
  CqemAddressBookSearchPage(CqemAddressBookSheet& sheet, CqemAddressBook& book);

  // The directories into combo 469 (the first selected) and the page's texts.
  void OnInitDialog();
  // "next" only, the title 4898, 468 the default button.
  void OnSetActive();
  // Button 468: the search of CqemAddressBook::Start, then the result page.
  void OnStart();

  CqemEdit* MailEdit() const noexcept { return m_mail; }
  CqemEdit* NameEdit() const noexcept { return m_name; }
  QComboBox* Directories() const noexcept { return m_directories; }
  CqemButton* StartButton() const noexcept { return m_start; }

 private:
  CqemAddressBookSheet& m_sheet;
  CqemAddressBook& m_book;
  CqemEdit* m_mail;
  CqemEdit* m_name;
  CqemStatic* m_labels[5];  // 477, 476, 475, 474, 473
  CqemButton* m_start;
  QComboBox* m_directories;
};

class CqemAddressBookResultPage final : public QWidget {
 public:
  static constexpr int kTemplate = 421;
  CqemAddressBookResultPage(CqemAddressBookSheet& sheet, CqemAddressBook& book);

  // Columns 303 ("Zertifikat") and 304 ("EMail") with check boxes; the buttons disabled.
  void OnInitDialog();
  // "back" and "finish", the title 4897, the rows rebuilt from the results.
  void OnSetActive();
  void OnTakeOver();  // 464: the checked rows to the recipient dialog
  void OnDelete();    // 458: the checked rows freed
  void OnDetails();   // 467: the certificate viewer for the selected row
  void OnInstall();   // 143: the selected certificate into the "Addressbook" store

  QTreeWidget* List() const noexcept { return m_list; }
  CqemTextEdit* DetailsText() const noexcept { return m_detailsText; }
  CqemButton* TakeOverButton() const noexcept { return m_takeOver; }
  CqemButton* DeleteButton() const noexcept { return m_delete; }
  CqemButton* DetailsButton() const noexcept { return m_details; }
  CqemButton* InstallButton() const noexcept { return m_install; }

 private:
  void Fill();
  void SelectionChanged();
  void ChecksChanged();

  CqemAddressBookSheet& m_sheet;
  CqemAddressBook& m_book;
  CqemTextEdit* m_detailsText;
  CqemStatic* m_detailsLabel;  // 474
  CqemStatic* m_choiceLabel;   // 473
  CqemButton* m_install;
  CqemButton* m_delete;
  CqemButton* m_details;
  QTreeWidget* m_list;
  CqemButton* m_takeOver;
  bool m_bFilling = false;
};

class CqemAddressBookSheet final : public CqemPropertySheet {
 public:
  // The wizard buttons of SetWizardButtons.
  static constexpr int kBack = 1, kNext = 2, kFinish = 4;

  // owner receives the take-over (may be null: handed-over certificates are freed).
  explicit CqemAddressBookSheet(CqemRecipientDialog* owner);

  // Both pages' set-up and the search page active; run once by DoModal (tests call it).
  void OnInitSheet() override;

  void SetWizardButtons(int buttons);
  void SetActivePage(int index);
  int ActivePage() const;
  // The page's tab text and the sheet's window title.
  void SetPageTitle(int index, const QString& text);
  // The owner's CqemRecipientDialog::AddRecipients; the list is emptied.
  DWORD ForwardTakeOver(CqemCertList& list);

  CqemAddressBook& Book() noexcept { return m_book; }
  CqemAddressBookSearchPage* SearchPage() const noexcept { return m_search; }
  CqemAddressBookResultPage* ResultPage() const noexcept { return m_result; }
  QPushButton* BackButton() const noexcept { return m_back; }
  QPushButton* NextButton() const noexcept { return m_next; }
  QPushButton* FinishButton() const noexcept { return m_finish; }

 private:
  CqemAddressBook m_book;  // before the pages, which refer to it
  CqemRecipientDialog* m_owner;
  QString m_ownerTitle;
  CqemAddressBookSearchPage* m_search;
  CqemAddressBookResultPage* m_result;
  QPushButton* m_back;
  QPushButton* m_next;
  QPushButton* m_finish;
  QPushButton* m_cancel;
};
