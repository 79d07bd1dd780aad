// The version dialog's widgets, filled from CqemKernelVersionInfo.
#include "desktop/version_dialog/version_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

using namespace qem::version_dialog;

namespace {

// The parent owns the widget and deletes it; the id becomes the object name by which the control
// can be found.
QLabel* Label(QWidget* parent, const char* id, const std::string& text) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setObjectName(id);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

QPlainTextEdit* Edit(QWidget* parent, const char* id, const std::string& text, int lines) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setObjectName(id);
  edit->setReadOnly(true);
  QString shown = QString::fromStdString(text);
  // The texts separate lines with CR LF: "D\r\n1" is shown as D above 1.
  shown.replace("\r\n", "\n");
  edit->setPlainText(shown);
  // Room for the given number of text lines: at a line spacing of 16, three lines give 16 * 3 + 12
  // = 60 pixels.
  edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 12);
  return edit;
}

}  // namespace

// Pass the language that info was read in: the first label comes from info, the other labels and
// the button from the table, so a different one would mix languages.
CqemVersionDialog::CqemVersionDialog(const CqemKernelVersionInfo& info, Language language,
                                     QWidget* parent)
    : QDialog(parent) {
  const StringTable& table = Table(language);
  char caption[128];
  // A longer caption would be cut to 127 bytes.
  std::snprintf(caption, sizeof caption, kCaptionFormat, kProductName);
  setWindowTitle(QString::fromUtf8(caption));
  setObjectName("102");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label(this, "1003", info.m_installLabel));
  layout->addWidget(Edit(this, "1000", info.m_installFolder, 1));
  layout->addWidget(Label(this, "1002", table.versionNumber));
  layout->addWidget(Edit(this, "1001", info.m_versionText, 3));
  layout->addWidget(Label(this, "1004", table.catalogue));
  layout->addWidget(Edit(this, "1007", info.m_catalogueText, 2));
  auto* quit = new QPushButton(QString::fromUtf8(table.quit), this);
  quit->setObjectName("1");
  // Lets the Return key close the dialog through accept.
  quit->setDefault(true);
  connect(quit, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(quit, 0, Qt::AlignRight);
  setMinimumWidth(460);
}
