// The print job of a catalogue: the file read by Qt's DOM reader, composed as rich text (title
// lines, numbered folders, questions with their marked options) and laid out on pages with a
// header from page 2 on and a footer with date and page number on every page.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QPrinter>
#include <QString>
#include <QStringList>

class QWidget;

namespace qacatalog {

// Exit codes of the command line, as the signing application reads them.
inline constexpr int kExitPrinted = 0;
inline constexpr int kExitNoArgument = -1;
inline constexpr int kExitBadOption = -2;
inline constexpr int kExitNotPrinted = -3;
inline constexpr int kExitNotOpened = -4;  // edit mode: the named catalogue could not be opened

class CatalogPrinter : public QPrinter {
 public:
  // Reads the catalogue; an empty printer name keeps the system's default printer. A file that
  // cannot be read, is no XML or carries a document type is not loaded.
  CatalogPrinter(QWidget* parent, const QString& path, const QString& printerName);

  // kExitPrinted after the last page; kExitNotPrinted when nothing was printed (not loaded,
  // dialog cancelled, printer not to be opened).
  int print();
  bool isLoaded() const { return m_loaded; }
  // Replaces the catalogue by these bytes; false (not loaded) as for a file.
  bool setCatalogue(const QByteArray& bytes);

  // The report's rich text, paragraph by paragraph; for print and for tests.
  void compose(QString& title, QString& subtitle);
  QString html() const;

  void writeHeading(const QDomElement& root, QString& title, QString& subtitle);
  void writeFolder(QStringList path, const QDomElement& element);
  void writeQuestion(QStringList path, const QDomElement& element);
  static QString choiceMark(const QString& type, bool checked);

 private:
  void append(const QString& paragraph) { m_paragraphs.append(paragraph); }

  QWidget* m_parent;
  QStringList m_paragraphs;
  QDomDocument m_catalogue;
  bool m_loaded = false;
  bool m_printerKnown = true;
};

}  // namespace qacatalog
