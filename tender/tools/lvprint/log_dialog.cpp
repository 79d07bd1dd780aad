/*
 * Builds a dialog around a read-only text field and an OK button that accepts it; the child
 * widgets belong to the dialog and are deleted with it.
 */
#include "tender/tools/lvprint/log_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace lvprint {

LogDialog::LogDialog(QWidget* owner, const QString& caption, const QString& text) : QDialog(owner) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  auto* field = new QTextEdit(this);
  field->setObjectName(QStringLiteral("log"));
  // Plain text, so "<" or "&" in the output is shown literally and not read as markup.
  field->setPlainText(text);
  field->setReadOnly(true);
  field->setMinimumSize(300, 300);
  QPalette paper = field->palette();
  paper.setColor(QPalette::Base, palette().color(QPalette::Window));
  field->setPalette(paper);
  layout->addWidget(field);
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setMaximumWidth(100);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  row->addWidget(ok);
  layout->addLayout(row);
}

}  // namespace lvprint
