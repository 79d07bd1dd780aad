// CqemSignerLines: the lines both signature requests (425 and the batch's 537) show of the
// signing key, built once: "Anwendung" with the caller's text, the card with its description,
// the reader, the PIN and the certificate, each a label beside read-only fields named by the
// dialog's control ids, and the label of the data line, whose fields each dialog makes itself.
#pragma once

#include <QString>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemButton;
class CqemEdit;
class CqemSignRequest;
class CqemStatic;
class CqemWrapIqemJob;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QWidget;

// The control ids of a dialog's lines.
struct CqemSignerLineIds {
  int application, applicationText, card, cardText, reader, pin, certificate;
};

class CqemSignerLines final {
 public:
  // The labels and fields as children of parent, made in their order on the screen (which is
  // the dialog's tab order); Qt owns them.
  CqemSignerLines(const CqemSignerLineIds& ids, QWidget* parent);

  // Each label in column 0 and its fields below one another in column 1, then the data label
  // beside data and second; rows from 0.
  void Place(QGridLayout& grid, QWidget* data, QWidget* second = nullptr) const;
  // The labels' language texts; the caller holds the text guard.
  void SetLanguageTexts() const;
  // The request's application, card, reader, PIN and certificate lines.
  void Show(const CqemSignRequest& request) const;

  CqemEdit* CertificateField() const noexcept { return m_certificate; }

 private:
  CqemStatic* m_applicationLabel;
  CqemEdit* m_application;
  CqemEdit* m_applicationText;
  CqemStatic* m_cardLabel;
  CqemEdit* m_card;
  CqemEdit* m_cardText;
  CqemStatic* m_readerLabel;
  CqemEdit* m_reader;
  CqemStatic* m_pinLabel;
  CqemEdit* m_pin;
  CqemStatic* m_certificateLabel;
  CqemEdit* m_certificate;
  CqemStatic* m_dataLabel;
};

// The three signature options the request dialogs with boxes offer (425 and the banking 538):
// time stamp, online status and attribute certificates, check boxes named by their control ids.
class CqemSignatureOptionBoxes final {
 public:
  static constexpr int kTimeStampId = 568, kOcspId = 567, kAttributeCertsId = 569;

  // The boxes as children of parent, in their order on the screen; Qt owns them.
  explicit CqemSignatureOptionBoxes(QWidget* parent);

  // The boxes side by side: the row to add to the dialog's layout.
  QHBoxLayout* Row() const;
  // Ticked, shown and enabled as the request read them.
  void Show(const CqemSignRequest& request) const;
  // The ticks into the request's format, written to the job (CqemSignRequest::WriteFormat).
  DWORD WriteFormat(const CqemSignRequest& request, CqemWrapIqemJob* job) const;

  QCheckBox* TimeStamp() const noexcept { return m_timeStamp; }
  QCheckBox* Ocsp() const noexcept { return m_ocsp; }
  QCheckBox* AttributeCerts() const noexcept { return m_attributeCerts; }

 private:
  QCheckBox* m_timeStamp;
  QCheckBox* m_ocsp;
  QCheckBox* m_attributeCerts;
};

// The requests' buttons: "Daten anzeigen" and "Zertifikat anzeigen" on the left, "Signatur
// erzeugen" (the default button) and "Abbrechen" on the right. The row to add to the dialog's
// layout; the texts' language versions (under the caller's text guard).
QHBoxLayout* CqemRequestButtonRow(CqemButton* showData, CqemButton* showCertificate, CqemButton* sign,
                                  CqemButton* cancel);
void CqemSetRequestButtonTexts(CqemButton* showData, CqemButton* showCertificate, CqemButton* sign,
                               CqemButton* cancel);

// A read-only field named by its control id, as the request dialogs show what they read.
CqemEdit* CqemReadOnlyField(int id, QWidget* parent);
// The request's window title: caption (empty: the job's, then "Varentek Quillbox") and text
// 5100 "Signaturanforderung".
QString CqemSignRequestTitle(CqemString caption, CqemWrapIqemJob* job);
