// CqemTspSheet: a time-stamp token's verification (headline and result text) and its fields
// with the authority's signing certificate.
#pragma once

#include <QFont>
#include <QWidget>

#include "kernel/dialogs/field_list_page.h"
#include "platform/suite/ctl/property_sheet.h"
#include "platform/ui/ui_types.h"

class CqemStatic;
class CqemTextEdit;
class CqemTimeStampToken;

// Keeps no reference to the token: its texts are taken in the constructor, so later changes to the
// token do not show here.
class CqemTspResultPage final : public QWidget {
 public:
  CqemTspResultPage(CqemTimeStampToken& token, QWidget* parent);
  CqemStatic* Headline() const noexcept { return m_headline; }  // 473, bold 9 pt Arial
  CqemTextEdit* Result() const noexcept { return m_result; }    // 243

 private:
  CqemStatic* m_headline;
  CqemTextEdit* m_result;
};

class CqemTspDetailsPage final : public CqemFieldListPage {
 public:
  CqemTspDetailsPage(CqemTimeStampToken& token, QWidget* parent);
  // Tests the certificate itself, so it does not depend on the button's state.
  void OnShowSigner();

 private:
  // Borrowed, not owned: the token must outlive the page, because each click on the button reads
  // it again.
  CqemTimeStampToken& m_token;
};

class CqemTspSheet final : public CqemPropertySheet {
 public:
  CqemTspSheet(CqemTimeStampToken& token, QWidget* parent, HWND parentWindow = nullptr);
  CqemTspResultPage* ResultPage() const noexcept { return m_result; }
  CqemTspDetailsPage* DetailsPage() const noexcept { return m_details; }

 protected:
  void OnInitSheet() override;

 private:
  // Handed to AddPage in the constructor and kept for the two accessors.
  CqemTspResultPage* m_result;
  CqemTspDetailsPage* m_details;
};
