// One print run: the PDF files and the other files that the items wrote for it, and the default
// printer that the print paths change and offer to restore.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace tenmark {

class PrintJob {
 public:
  // PDF files go to the print system for the printer (one submission per file, the file as one
  // argument), or with "pdf_shellExec" off to the "pdf_app" viewer; other files are printed
  // through the desktop's print command on the default printer.
  void print(const QString& printer);

  QStringList pdfFiles;
  QStringList otherFiles;
};

// The default printer before the program first changed it, and the one it set last.
QByteArray& initialDefaultPrinter();
QByteArray& changedDefaultPrinter();
// Asks whether to make the first default printer the default again, when the program changed
// it and nobody changed it since.
void askReselectDefaultPrinter(QWidget* parent);
// The program registered for ".pdf": its command up to the extension's end (with the quote
// that follows); empty when it is not registered.
QString pdfReaderCommand();
// The settings "pdf_shellExec" (default true) and "pdf_app" (default "Foxit Reader.exe").
bool pdfShellExec();
QString pdfApp();

}  // namespace tenmark
