// The outside SIA 451 verifier: the dialog that checks a changed file against the tender's own
// version and asks whether to take it, and the background check whose "Info" section becomes
// an item's information.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QDomElement>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <stdexcept>
#include <string>

#include "tender/signer/model/operation_record.h"

class QHBoxLayout;
class QTabWidget;
class QTextEdit;
class SiaItemProxy;

// Name to text, in name order: the verifier's "Info" section ("Brutto" as "BruttoSum").
class SIAInfo : public QMap<QString, QString> {
 public:
  SIAInfo() = default;
  SIAInfo(const QString& title, const QString& text) { insert(title, text); }
  explicit SIAInfo(const QDomElement& info);
};

class SIAError : public std::exception {
 public:
  explicit SIAError(QString message) : m_message(std::move(message)), m_latin1(m_message.toLatin1().toStdString()) {}
  const char* what() const noexcept override { return m_latin1.c_str(); }
  const QString& message() const { return m_message; }

 private:
  QString m_message;
  std::string m_latin1;
};

// The verifier's command line: java -cp <program folder>/sia.jar <main class> followed by the
// switches. The main class is the installation's setting "siaMainClass".
QStringList siaVerifierArguments(const QStringList& switches);

// The dialog's verifier run: the changed file and the reference bytes in fixed working files.
class SIAVerifyJob : public QProcess {
  Q_OBJECT

 public:
  bool start(const QString& folder);

  QString changedFile;
  QByteArray reference;
  QString inputPath, outputPath, referencePath;
};

class SIAVerifyDialog : public QDialog {
  Q_OBJECT

 public:
  SIAVerifyDialog(QWidget* parent, SIAInfo* result, const QString& changedFile, const QByteArray& reference);
  ~SIAVerifyDialog() override;
  void show();
  int exec() override;
  void addPage(QWidget* page, const QString& label);
  QTabWidget* tabs() const { return m_tabs; }
  const QString& workFolder() const { return m_workFolder; }

 public slots:
  void buildGUI();
  void doReadStderr();
  void doReadStdout();

 private:
  QWidget* infoPage(const QDomElement& info);
  QWidget* changesPage(const QDomElement& changes);
  QWidget* messagesPage(const QDomElement& messages);
  QWidget* generalPage(const QString& summary, const QString& question);

  QString m_workFolder;
  SIAInfo* m_result;
  QTabWidget* m_tabs;
  QHBoxLayout* m_buttons;
  QWidget* m_waitPage = nullptr;
  SIAVerifyJob m_job;
  bool m_startFailed = false;
  bool m_built = false;
};

// The background check of one SIA item; deletes itself once it has delivered.
class SIAVerifyProcess : public QProcess {
  Q_OBJECT

 public:
  // A child of the proxy: it ends with the item.
  explicit SIAVerifyProcess(SiaItemProxy* proxy);
  SIAInfo readInfo() const;

  QString workFolder, inputPath, referencePath, outputPath;

 public slots:
  void javaReady();
  void doReadStderr();
  void doReadStdout();

 private:
  SiaItemProxy* m_proxy;
};

void startSIAVerify(ALock& operation, SiaItemProxy* proxy);
