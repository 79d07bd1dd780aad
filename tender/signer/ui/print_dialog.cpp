// The print dialog's two lists, their rows of "All" and "Print", and the printing of a list.
#include "tender/signer/ui/print_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/os/last_error.h"
#include "tender/signer/lib/util/dynamic_library.h"
#include "tender/signer/lib/util/process_list.h"
#include "tender/signer/ui/default_printer.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/print_job.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

namespace {

constexpr int kBillOfQuantities[] = {1, 14, 105, 106};
constexpr int kSmallScreenHeight = 700;
constexpr int kButtonWidth = 100;

bool dialogChooser(QWidget* parent, QString& printer) {
  return choosePrinterFrom(kPrintDialogModule, parent, printer);
}

PrintListView::PrinterChooser& chooserSlot() {
  static PrintListView::PrinterChooser chooser = &dialogChooser;
  return chooser;
}

// "All" and "Print" under a list.
QWidget* buttonRow(QWidget* parent, QCheckBox*& all, QPushButton*& print) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(10, 10, 10, 10);
  all = new QCheckBox(PrintDialog::tr("All"), row);
  all->setChecked(true);
  auto* gap = new QLabel(row);
  gap->setFixedWidth(10);
  print = new QPushButton(PrintDialog::tr("Print"), row);
  print->setFixedWidth(kButtonWidth);
  layout->addWidget(all);
  layout->addWidget(gap);
  layout->addWidget(print);
  layout->addStretch();
  return row;
}

}  // namespace

PrintEntry::PrintEntry(ProxyRef entryProxy, QString name)
    : displayName(std::move(name)), proxy(std::move(entryProxy)) {
  if (displayName.isEmpty() && proxy) displayName = proxy->path().section('/', -1);
}

bool PrintEntry::isPdf() const {
  if (!proxy) return false;
  const ContentEntry& e = proxy->entry();
  if (!e.folder)
    for (const int kind : kBillOfQuantities)
      if (e.dattyp == kind) return true;
  return proxy->path().toLower().endsWith(QLatin1String(".pdf"));
}

PrintListView::PrintListView(ALock& operation, QWidget* parent, const QString& caption)
    : QTreeWidget(parent), m_operation(operation) {
  setColumnCount(1);
  setHeaderLabels({tmrk::tr(caption.toUtf8().constData())});
  header()->setSectionsClickable(false);
  setRootIsDecorated(false);
  setSortingEnabled(false);
}

bool choosePrinterFrom(const char* module, QWidget* parent, QString& printer) {
  // Each module is loaded once and kept: its dialog code stays mapped for the next print.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<DynamicLibrary>> loaded;
  TenmarkChoosePrinter choose = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = loaded.find(module);
    if (found == loaded.end()) {
      auto library = std::make_unique<DynamicLibrary>(module);
      const DWORD loadError = library->loadFailed() ? GetLastError() : 0;
      if (!library->entryPoint(kTenmarkChoosePrinter)) {
        const std::string why =
            std::string(module) + ".so could not be loaded" +
            (loadError ? " (error " + std::to_string(loadError) + ")" : std::string()) +
            ": no printer can be chosen";
        LOG4CXX_WARN(mainLogger(), why);
        std::cerr << "tenmark: " << why << std::endl;
        library.reset();
      }
      found = loaded.emplace(module, std::move(library)).first;
    }
    if (found->second)
      choose = reinterpret_cast<TenmarkChoosePrinter>(found->second->entryPoint(kTenmarkChoosePrinter));
  }
  return choose && choose(parent, &printer) == 1;
}

void PrintListView::setPrinterChooser(PrinterChooser chooser) {
  chooserSlot() = chooser ? chooser : &dialogChooser;
}

bool PrintListView::choosePrinter(QWidget* parent, QString& printer) {
  return chooserSlot()(parent, printer);
}

bool PrintListView::fill(const std::vector<PrintEntry>& entries, bool pdf) {
  bool added = false;
  for (const PrintEntry& entry : entries) {
    if (entry.isPdf() != pdf) continue;
    auto* item = new QTreeWidgetItem(this, {entry.displayName});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
    m_proxies.push_back(entry.proxy);
    added = true;
  }
  show();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const bool small = screen && screen->availableGeometry().height() < kSmallScreenHeight;
  const QSize size = small ? QSize(400, pdf ? 200 : 100) : QSize(500, pdf ? 300 : 150);
  setColumnWidth(0, size.width() - 4);
  setMinimumSize(size);
  setMaximumSize(size);
  return added;
}

void PrintListView::checkAll(bool on) {
  for (int i = 0; i < topLevelItemCount(); ++i)
    topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void PrintListView::print() {
  QString printer;
  if (!choosePrinter(this, printer)) return;
  if (initialDefaultPrinter().isEmpty()) initialDefaultPrinter() = defaultPrinter().toUtf8();
  const QByteArray name = printer.toUtf8();
  if (!setDefaultPrinter(name.constData())) return;
  changedDefaultPrinter() = name;
  PrintJob job;
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->checkState(0) == Qt::Checked && m_proxies[static_cast<size_t>(i)])
      m_proxies[static_cast<size_t>(i)]->collectForPrint(m_operation, job.pdfFiles, job.otherFiles);
  job.print(printer);
}

PrintDialog::PrintDialog(ALock& operation, QWidget* parent, const QString& caption,
                         const std::vector<PrintEntry>& entries)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("PrintDialog"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);

  auto* pdfGroup = new QGroupBox(tr("pdf's"), this);
  auto* pdfLayout = new QVBoxLayout(pdfGroup);
  m_pdfList = new PrintListView(operation, pdfGroup, caption);
  m_pdfList->setObjectName(QStringLiteral("pdfList"));
  QCheckBox* pdfAll = nullptr;
  QWidget* pdfRow = buttonRow(pdfGroup, pdfAll, m_pdfPrint);
  pdfLayout->addWidget(m_pdfList);
  pdfLayout->addWidget(pdfRow);
  layout->addWidget(pdfGroup);
  layout->addWidget(new QLabel(this));

  m_otherGroup = new QGroupBox(tr("non pdf's"), this);
  auto* otherLayout = new QVBoxLayout(m_otherGroup);
  m_otherList = new PrintListView(operation, m_otherGroup, caption);
  m_otherList->setObjectName(QStringLiteral("otherList"));
  QCheckBox* otherAll = nullptr;
  QPushButton* otherPrint = nullptr;
  QWidget* otherRow = buttonRow(m_otherGroup, otherAll, otherPrint);
  otherLayout->addWidget(m_otherList);
  otherLayout->addWidget(otherRow);
  layout->addWidget(m_otherGroup);

  auto* spacer = new QWidget(this);
  spacer->setMinimumSize(10, 10);
  layout->addWidget(spacer);
  auto* closeRow = new QWidget(this);
  auto* closeLayout = new QHBoxLayout(closeRow);
  closeLayout->addWidget(new QLabel(QStringLiteral("    "), closeRow));
  auto* close = new QPushButton(tr("Close"), closeRow);
  close->setFixedWidth(kButtonWidth);
  closeLayout->addWidget(close);
  auto* tail = new QLabel(closeRow);
  tail->setFixedWidth(20);
  closeLayout->addWidget(tail);
  layout->addWidget(closeRow);

  connect(pdfAll, &QCheckBox::toggled, m_pdfList, &PrintListView::checkAll);
  connect(otherAll, &QCheckBox::toggled, m_otherList, &PrintListView::checkAll);
  connect(m_pdfPrint, &QPushButton::pressed, this, &PrintDialog::printPdfFiles);
  connect(otherPrint, &QPushButton::pressed, this, &PrintDialog::printOtherFiles);
  connect(close, &QPushButton::pressed, this, &QDialog::reject);

  if (!m_pdfList->fill(entries, true)) pdfRow->setEnabled(false);
  if (!m_otherList->fill(entries, false)) m_otherGroup->hide();
}

void PrintDialog::printPdfFiles() {
  const QString command = pdfReaderCommand();
  if (pdfShellExec() && !command.isEmpty() && RunningProcesses().isRunning(command.toStdString())) {
    QMessageBox box(QMessageBox::Warning, tr("Warning"),
                    tr("Please make sure that all running instances of your PDF-Application are "
                       "closed before you can print PDF documents!"),
                    QMessageBox::NoButton, this);
    box.addButton(tr("OK"), QMessageBox::AcceptRole);
    box.exec();
    return;
  }
  m_pdfList->print();
  accept();
}

void PrintDialog::printOtherFiles() {
  m_otherList->print();
  accept();
}

}  // namespace tenmark
