// The signing application's one open tender package: opening with its checks and lock, entry
// reads and changes through ZipFileEx, the package settings the loading fills in, and the
// private working folders.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

class QWidget;

#include <cstdint>
#include <memory>

#include <QMap>

#include "tender/signer/model/package/content_xml.h"
#include "tender/signer/model/operation_record.h"

namespace tenmark {

class PackageTempFolder;
class RuleList;
class ZipFileEx;

class TenMarkFile : public QObject {
  Q_OBJECT

 public:
  // Made at the first call, destroyed at program exit (its working folder goes first).
  static TenMarkFile& instance();
  ~TenMarkFile() override;

  // Checks that the file exists, that no other process holds its fresh lock, that it is a ZIP
  // archive and holds content.xml, then writes this process's lock. On failure the error text
  // is set and the package is closed.
  bool open(ALock* operation, const char* path, QString& error);
  // What a user is told when the existing file cannot be read ("File ... cannot be read:" and
  // the system's reason); empty when it can be read.
  static QString readError(const QString& path);
  // Closes the archive and removes this process's lock file.
  void close(ALock* operation);
  QString archivePath();
  bool isOpen();

  // Empties out first. An entry that is not there shows "fatal error" when showErrors is set and
  // the main window exists; a damaged one always does (through the archive).
  bool readFile(ALock* operation, const char* name, QByteArray& out, bool showErrors);
  bool readContentXml(ALock* operation, QString& out);
  bool contains(const char* name);

  // Adds the entry unless it exists or the range is empty.
  void addFile(ALock* operation, const char* name, const unsigned char* begin, const unsigned char* end);
  // Adds or replaces the entry unless the range is empty.
  void addOrReplaceFile(ALock* operation, const char* name, const unsigned char* begin, const unsigned char* end);
  // One change even for a name that is not there.
  void removeFile(ALock* operation, const char* name);
  void beginTransaction();
  // Ends the undo step: flushes the changes archive and reports the number of changes.
  void applyModifications(ALock* operation);
  // Notes the key table that the window's views write now as the package's own: until the views
  // or the entries change, applyModifications stores no new key table.
  void takeKeyTableAsLoaded(ALock* operation);
  bool hasPendingChanges();
  bool isModified();
  // The archive wrapper, for the main window's undo and redo.
  ZipFileEx& archive() { return *m_archive; }

  // Rewrites the package file with the current entries. Without a parent no box is shown; with
  // one, a package that cannot be replaced asks to retry, save under another name or give up.
  bool strip(ALock* operation, QWidget* parent);
  // Writes pending changes, then saves in place when path names the package (links and "\"
  // resolved), else writes a copy there and keeps the package open where it is.
  bool saveToFile(ALock* operation, const char* path);
  // A new package at target: the listed entries, then content.xml from the given bytes. Written
  // beside the target and renamed onto it only when complete; the package's own path is refused.
  // With recipientList, "signature/recipient.dat" is written from those bytes.
  bool saveContract(ALock* operation, const QByteArray& target, const QStringList& entries,
                    const QByteArray& contentXml, const QByteArray* recipientList = nullptr);

  // Fills the bid form (the form definition's destination) from the results of the items the
  // form definition names and the rules' fixed values; true when output holds the updated PDF
  // (form_update.cpp).
  bool updateForm(ALock* operation, QByteArray& output, const QByteArray& input, const char* name);

  // The private working folder, with a trailing separator.
  QString tempFolder() const { return m_tempFolder; }
  // Makes the sub-folder when missing; its absolute path with a trailing separator.
  QString tempSubDir(const QString& name);
  // Where files for external programs go: $TENMARK_PTMP plus one separator, else "ptmp".
  QString tempDir();

  // The text a signed bid states: procedure, award unit and the bidding form's total. True and
  // text untouched without a bidding form; false with the reason in error. Built in
  // tender/signer/bid (bid_summary.cpp), which a caller links.
  bool createBidSummary(ALock* operation, QString& text, QString& error);

  int optionCount() const { return ((flags >> 1) & 1) + ((flags >> 2) & 1); }
  void statusMessage(const QString& text, int milliseconds);

  // The file server's current time: the modification time of a probe file written beside the
  // package (lock path without ".lock", plus ".xxx") and removed again.
  static QDateTime fileSystemTime(const QString& lockPath);
  // Rewrites the lock file while a package is held; nothing otherwise.
  void writeLockFile();
  QString lockPath() const { return m_lockPath; }

  // Clock ticks (clock()) of the last entry change; 0 before the first.
  uint32_t lastChange = 0;
  // Set by the package loading; bits 0, 1 and 2 are read elsewhere.
  uint32_t flags = 0;
  // Values of the key table, copied in by the package loading.
  QByteArray nullIsEmpty;
  QString noVat;
  QString numPrecision;
  QString contractType;
  QByteArray showCsvExport;
  QByteArray noTotalDiscount;
  QString httpHost;
  QString uploadEndpoint;
  QString lvId;
  QString versionNr;
  bool dontCheckVat = false;
  QString importId;
  bool formatPdfCurrencies = false;
  uint32_t printQrCode = 0;
  bool allowIncompleteGaeb = false;
  // The key table's modules section; emptied by close.
  QMap<QString, ContentXml::Key> modules;
  // The package's form rules; null when it has none.
  std::unique_ptr<RuleList> ruleList;

  // The process-wide package mutex, re-entrant for its holder.
  static QRecursiveMutex& packageMutex();

 private:
  TenMarkFile();
  // Step 2 of open: false, with the refusal text, while another process's lock is fresh.
  bool checkLock(QString& error);
  void writeEntry(ALock* operation, const char* name, const unsigned char* begin, const unsigned char* end);

  std::unique_ptr<ZipFileEx> m_archive;
  QString m_lockPath;
  std::unique_ptr<PackageTempFolder> m_folder;
  QString m_tempFolder;
  // The key table as last loaded or stored, without the stamps each rewrite gives it anew.
  QString m_keyTable;
};

// The form's number text: two decimals with a decimal comma, "." between groups of three digits
// when grouping (-2500.5 gives "-2.500,50").
QByteArray formNumberText(double value, bool grouping);

// The running program's file version ("2.5.0.12"); empty when it has none.
QString fileVersionText();

// Reads one entry for a consumer; the consumer is called also when the read failed, with no bytes.
class EntryReader {
 public:
  using Consumer = void (*)(void* context, const unsigned char* data, std::size_t length);
  EntryReader(ALock* operation, TenMarkFile& file) : m_operation(operation), m_file(file) {}
  void read(const char* name, void* context, Consumer consumer);

 private:
  ALock* m_operation;
  TenMarkFile& m_file;
};

}  // namespace tenmark
