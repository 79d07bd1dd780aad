// The print dialog: the tab's printable entries in two check lists, PDF documents and others,
// each printed on a printer the user chooses, which then becomes the default printer.
#pragma once

#include <QDialog>
#include <QString>
#include <QTreeWidget>

#include <vector>

#include "tender/signer/model/operation_record.h"
#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/print_dialog_module.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace tenmark {

// One printable entry: its display name and the proxy that writes its files.
struct PrintEntry {
  PrintEntry(ProxyRef entryProxy, QString name = {});
  // Bills of quantities print as PDF, like files named ".pdf".
  bool isPdf() const;

  QString displayName;
  ProxyRef proxy;
};

// The dialog of a print dialog module (print_dialog_module.h): false when cancelled, or when the module cannot be loaded (said
// once per module, in the main log and on standard error).
bool choosePrinterFrom(const char* module, QWidget* parent, QString& printer);

class PrintListView : public QTreeWidget {
  Q_OBJECT

 public:
  PrintListView(ALock& operation, QWidget* parent, const QString& caption);
  // Adds the entries whose PDF kind is pdf, ticked; true when there was one.
  bool fill(const std::vector<PrintEntry>& entries, bool pdf);
  // The printer the print dialog chose; tests stand in for the dialog.
  using PrinterChooser = bool (*)(QWidget* parent, QString& printer);
  static void setPrinterChooser(PrinterChooser chooser);
  // The printer dialog (or its stand-in); false when cancelled.
  static bool choosePrinter(QWidget* parent, QString& printer);

 public slots:
  void checkAll(bool on);
  // Lets the user choose the printer, makes it the default, and prints the ticked entries.
  void print();

 private:
  ALock& m_operation;
  std::vector<ProxyRef> m_proxies;  // by item index
};

class PrintDialog : public QDialog {
  Q_OBJECT

 public:
  PrintDialog(ALock& operation, QWidget* parent, const QString& caption,
              const std::vector<PrintEntry>& entries);
  PrintListView* pdfList() const { return m_pdfList; }
  PrintListView* otherList() const { return m_otherList; }
  QGroupBox* otherGroup() const { return m_otherGroup; }
  QPushButton* pdfPrintButton() const { return m_pdfPrint; }

 public slots:
  void printPdfFiles();
  void printOtherFiles();

 private:
  PrintListView* m_pdfList;
  PrintListView* m_otherList;
  QGroupBox* m_otherGroup;
  QPushButton* m_pdfPrint = nullptr;
};

}  // namespace tenmark
