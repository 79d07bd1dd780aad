// A receipt opened in place of a package: the receipt read beside its receipted file, and the
// tree of its facts (the verification item, date, time-stamp authority, file, "Proof of receipt
// for:") that the receipt tab shows.
#pragma once

#include <QPixmap>
#include <QString>

#include <memory>

#include "tender/signer/bid/pkcs_signed_data.h"
#include "tender/signer/bid/receipt.h"
#include "tender/signer/ui/doku_item_proxy.h"

class QTreeWidget;

namespace tenmark {

// A text line of the receipt tree.
class ReceiptTextProxy : public DokuItemProxy {
 public:
  ReceiptTextProxy(QString label, QString detail) : m_label(std::move(label)), m_detail(std::move(detail)) {}
  QString displayName() const override { return m_label; }
  QString path() const override { return {}; }
  // The receipt items' panel: "This is a receipt." and the receipt row.
  void fillInfo(ALock& operation, ItemInfo& info) override;

 protected:
  QString m_label;
  QString m_detail;
};

class StampItemProxy : public ReceiptTextProxy {
  Q_OBJECT

 public:
  using ReceiptTextProxy::ReceiptTextProxy;
  QPixmap icon() const override { return m_icon; }

 public slots:
  // The receipted file's hash check: the label and icon say whether it held.
  void update(const bool& ok);

 private:
  QPixmap m_icon;
};

// The item of one signature of a receipt: the signer as its name, the state as its icon.
class SignedDataProxy : public DokuItemProxy {
  Q_OBJECT

 public:
  // Starts the verification; the state arrives through the object's signal.
  SignedDataProxy(pkcs::SignedData* signedData, QString name);
  QString displayName() const override { return m_subject; }
  QPixmap icon() const override;
  const ContentEntry& entry() const override { return m_entry; }
  ContentEntry& entry() override { return m_entry; }
  QString path() const override { return {}; }
  void fillInfo(ALock&, ItemInfo&) override {}
  // Starts the verification again; 0 at once.
  int checkSignature(ALock& operation, DokuListView* view, int mode) override;
  int state() const { return m_state; }

 public slots:
  void update(const certdlg::SignState& state);

 private:
  ContentEntry m_entry;
  QString m_subject;
  QString m_name;
  int m_state = 3;
  pkcs::SignedData* m_signedData;  // not owned
};

class TimeStampFile {
 public:
  // Null when the file is no readable receipt or its receipted file is missing (no message).
  static std::shared_ptr<TimeStampFile> load(const char* path);

  // Fills the view with the receipt tree and checks the stamp against the receipted file.
  void showReceipt(QTreeWidget* view);
  // Fills the view with the signatures: the time-stamp token's, and the service's (hidden).
  void showSignatures(QTreeWidget* view);

  const QString& path() const { return m_path; }
  const Receipt& receipt() const { return *m_receipt; }

 private:
  QString m_path;
  std::unique_ptr<Receipt> m_receipt;
  std::unique_ptr<pkcs::TimestampToken> m_stamp;
  std::unique_ptr<pkcs::SignedData> m_signature;
};

}  // namespace tenmark
