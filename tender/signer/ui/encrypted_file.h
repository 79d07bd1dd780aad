// An opened encrypted package (EnvelopedData): its path, its recipients' RecipientInfos, and the
// recipient tree shown in the "Encrypted" tab.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "tender/signer/ui/doku_item_proxy.h"

class QTreeWidget;

namespace tenmark {

class EncryptedFile {
 public:
  // Null when the file cannot be read, holds no EnvelopedData, or names no recipient.
  static std::shared_ptr<EncryptedFile> read(const QString& path);
  // The root item named after the path (or the name given: the package a working copy stands
  // for), one child per recipient in order.
  void recipients(QTreeWidget* view, const QString& name = QString()) const;
  const QString& path() const { return m_path; }
  // The DER of each RecipientInfo, in the order of the envelope.
  const std::vector<std::string>& recipientInfos() const { return m_recipients; }

 private:
  QString m_path;
  std::vector<std::string> m_recipients;
};

// The subject of the certificate in the manager's stores that the RecipientInfo names; empty
// when none is found.
QString recipientSubject(const std::string& recipientInfo);

class RecipientRootProxy : public DokuItemProxy {
 public:
  explicit RecipientRootProxy(QString name) : m_name(std::move(name)) {}
  QString caption() const override { return m_name; }
  QString displayName() const override { return m_name; }
  bool isFolder() const override { return true; }
  QString path() const override { return {}; }
  void fillInfo(ALock& operation, ItemInfo& info) override;
  QString fileName() const;

 private:
  QString m_name;
};

class EncRecipientProxy : public DokuItemProxy {
 public:
  // An empty subject stands for a recipient whose certificate is not known here.
  explicit EncRecipientProxy(const QString& subject);
  QString caption() const override { return m_name; }
  QString displayName() const override { return m_name; }
  QPixmap icon() const override;
  QString path() const override { return {}; }
  void fillInfo(ALock& operation, ItemInfo& info) override;
  QString fileName() const;
  bool certificateFound() const { return m_found; }

 private:
  QString m_name;
  bool m_found;
};

}  // namespace tenmark
