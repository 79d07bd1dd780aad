/*
 * Shows a job's names and options in a modal dialog, runs the job and can close the dialog
 * afterwards. setJob fills the widgets from a copy of the job, and edits stay in the widgets until
 * print() reads them back into that copy. Between the two, text changes in the name fields drive
 * updateButtons, which decides whether "Drucken" is enabled, and d83NameChanged, which proposes
 * the bid and PDF names. setJob has to run before the other methods, because it creates the
 * widgets they use.
 */
#include "tender/tools/lvprint/print_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "tender/tools/lvprint/file_name_edit.h"

namespace lvprint {

namespace {

// False for a folder as well as for a missing file, so a partly typed path such as "/tmp" does not
// count as a name.
bool namesFile(const QString& name) { return !name.isEmpty() && QFileInfo(name).isFile(); }

}  // namespace

PrintDialog::PrintDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("PrintOptions"));
  setModal(true);
  m_closeTimer.setSingleShot(true);
}

// Call once per dialog: it creates the widgets and installs the top-level layout, and a QWidget
// takes only one layout.
void PrintDialog::setJob(const PrintJob& job) {
  m_job = job;
  setWindowTitle(QStringLiteral("LV-Druck Optionen"));

  auto* options = new QGroupBox(QStringLiteral("Druckoptionen"), this);
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->setContentsMargins(20, 20, 20, 20);
  m_deckblatt = new QCheckBox(QStringLiteral("Deckblatt"), options);
  m_blankett = new QCheckBox(QStringLiteral("Blankett-Druck"), options);
  m_kurztext = new QCheckBox(QStringLiteral("Kurztext-LV"), options);
  m_breakvtext = new QCheckBox(QStringLiteral("Seitenumbruch bei Vortexten"), options);
  m_bavz = new QCheckBox(QStringLiteral("Bieterangabenverzeichnis"), options);
  m_term = new QCheckBox(QStringLiteral("nach Druck beenden"), options);
  for (QCheckBox* box : {m_deckblatt, m_blankett, m_kurztext, m_breakvtext, m_bavz, m_term}) optionsLayout->addWidget(box);
  m_print = new QPushButton(QStringLiteral("Drucken"), this);
  m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(20);
  m_files = new QGroupBox(QStringLiteral("Dateien"), this);
  auto* filesLayout = new QVBoxLayout(m_files);
  m_d83 = new FileNameEdit(m_files, true, QStringLiteral("d83-Datei (*.d83 *.p83 *.x83)"), QStringLiteral("D83-Datei"));
  m_d84 = new FileNameEdit(m_files, true, QStringLiteral("d84-Datei (*.d84 *.p84 *.x84)"), QStringLiteral("D84-Datei"));
  m_pdf = new FileNameEdit(m_files, false, QStringLiteral("pdf-Datei (*.pdf)"), QStringLiteral("PDF-Datei"));
  m_d83->setObjectName(QStringLiteral("d83"));
  m_d84->setObjectName(QStringLiteral("d84"));
  m_pdf->setObjectName(QStringLiteral("pdf"));
  filesLayout->addWidget(new QLabel(QStringLiteral("d83-Datei"), m_files));
  filesLayout->addWidget(m_d83);
  filesLayout->addWidget(new QLabel(QStringLiteral("d84-Datei"), m_files));
  filesLayout->addWidget(m_d84);
  filesLayout->addWidget(new QLabel(QStringLiteral("Pdf-Datei"), m_files));
  filesLayout->addWidget(m_pdf);
  // The names are set before the signals are connected, so d83NameChanged does not run for them: a
  // job with only a tender starts with empty bid and PDF fields.
  m_d83->setFileName(m_job.tenderFile);
  m_d84->setFileName(m_job.bidFile);
  m_pdf->setFileName(m_job.pdfFile);
  layout->addWidget(m_files);
  layout->addWidget(options);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_print);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);
  m_print->setDefault(true);

  connect(m_print, &QPushButton::clicked, this, &PrintDialog::print);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_pdf->lineEdit(), &QLineEdit::textChanged, this, &PrintDialog::updateButtonsNoFocus);
  // Typing keeps the focus in its field; a name chosen through "Durchsuchen..." hands it to "Drucken".
  connect(m_d83->lineEdit(), &QLineEdit::textChanged, this, &PrintDialog::updateButtonsNoFocus);
  // The fields that d83NameChanged fills emit textChanged themselves, so the button is checked
  // again with the proposed names.
  connect(m_d83->lineEdit(), &QLineEdit::textChanged, this, &PrintDialog::d83NameChanged);
  connect(m_d84->lineEdit(), &QLineEdit::textChanged, this, &PrintDialog::updateButtonsNoFocus);
  connect(m_d83, &FileNameEdit::chosen, this, &PrintDialog::updateButtonsWithFocus);
  connect(m_d84, &FileNameEdit::chosen, this, &PrintDialog::updateButtonsWithFocus);

  m_deckblatt->setChecked(m_job.deckblatt);
  m_blankett->setChecked(m_job.blankett);
  m_kurztext->setChecked(m_job.kurztextlv);
  m_breakvtext->setChecked(m_job.breakvtext);
  m_bavz->setChecked(m_job.bavz);
  m_term->setChecked(m_job.term);
  updateButtons(true);
  // Hiding the group leaves its fields filled, and print() still takes the names from them.
  if (m_job.term) m_files->hide();
  // This cannot take the focus from an enabled "Drucken", since an empty tender name keeps that
  // button disabled.
  if (m_d83->fileName().isEmpty()) m_d83->lineEdit()->setFocus();
}

void PrintDialog::updateButtons(bool focus) {
  m_print->setEnabled(false);
  const QString d84 = m_d84->fileName();
  // The bid is optional, but a given one must exist: with a PDF name and an existing tender, an
  // empty bid field enables the button and "gone.d84" without such a file disables it. The PDF
  // only needs a name, as it is yet to be written.
  const bool ready = !m_pdf->fileName().isEmpty() && namesFile(m_d83->fileName()) && (d84.isEmpty() || namesFile(d84));
  if (!ready) return;
  m_print->setEnabled(true);
  if (focus) m_print->setFocus();
}

void PrintDialog::d83NameChanged() {
  const QString d83 = m_d83->fileName();
  // A name half typed may name a folder ("/", "/tmp"): only a file is a tender.
  if (!namesFile(d83)) return;
  // For "/tmp/t.x83" this looks for "/tmp/t.d84" and, if the PDF field is empty, proposes
  // "/tmp/t.pdf". A PDF name already there is kept.
  const QString bid = replaceExtension(d83, QStringLiteral(".d84"));
  if (namesFile(bid)) m_d84->setFileName(bid);
  if (m_pdf->fileName().isEmpty()) m_pdf->setFileName(replaceExtension(d83, QStringLiteral(".pdf")));
}

// Stores the shown state in m_job before asking about overwriting, so job() returns it even when
// the user then declines.
void PrintDialog::print() {
  m_job.deckblatt = m_deckblatt->isChecked();
  m_job.blankett = m_blankett->isChecked();
  m_job.kurztextlv = m_kurztext->isChecked();
  m_job.breakvtext = m_breakvtext->isChecked();
  m_job.bavz = m_bavz->isChecked();
  m_job.pdfFile = m_pdf->fileName();
  m_job.tenderFile = m_d83->fileName();
  m_job.bidFile = m_d84->fileName();
  if (QFile::exists(m_job.pdfFile)) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Drucken"),
                    "die Datei " + m_job.pdfFile + " existiert bereits.\n möchten Sie diese Datei überschreiben?",
                    QMessageBox::NoButton, this);
    QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    box.exec();
    // Closing the box without choosing a button counts as "Nein" too.
    if (box.clickedButton() != yes) return;
  }
  // The job handles events while its processes run, so without this a second click on "Drucken"
  // could start another print inside the first.
  setEnabled(false);
  const bool printed = m_job.print(this);
  setEnabled(true);
  if (m_term->isChecked()) {
    // Repeated prints come through here again; the unique connection keeps accept from being
    // called several times per timeout.
    connect(&m_closeTimer, &QTimer::timeout, this, &QDialog::accept, Qt::UniqueConnection);
    // Counted from the end of the print, including the time the log dialog was open. After a
    // failed print, 0 closes the dialog on the next pass of the event loop.
    m_closeTimer.start(printed ? 3000 : 0);
  }
}

}  // namespace lvprint
