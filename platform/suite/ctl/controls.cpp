// Controls whose texts honour the text guard.
#include "platform/suite/ctl/controls.h"

#include "platform/suite/ctl/text_enabler.h"

bool CqemSetControlText(QWidget* control, const QString& text) {
  if (!control || !CqemCtlTextEnabled::Enabled()) return false;
  if (auto* button = dynamic_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* label = dynamic_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* edit = dynamic_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else if (auto* box = dynamic_cast<QPlainTextEdit*>(control)) {
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box->setPlainText(plain);
  } else {
    control->setWindowTitle(text);
  }
  return true;
}

CqemButton::CqemButton(const QString& id, const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
  setObjectName(id);
  setAutoDefault(false);
}
bool CqemButton::SetText(const QString& text) { return CqemSetControlText(this, text); }

CqemStatic::CqemStatic(const QString& id, const QString& text, QWidget* parent)
    : QLabel(text, parent) {
  setObjectName(id);
  setWordWrap(true);
}
bool CqemStatic::SetText(const QString& text) { return CqemSetControlText(this, text); }

CqemEdit::CqemEdit(const QString& id, QWidget* parent) : QLineEdit(parent) { setObjectName(id); }
bool CqemEdit::SetText(const QString& text) { return CqemSetControlText(this, text); }

CqemTextEdit::CqemTextEdit(const QString& id, QWidget* parent, bool readOnly)
    : QPlainTextEdit(parent) {
  setObjectName(id);
  setReadOnly(readOnly);
}
bool CqemTextEdit::SetText(const QString& text) { return CqemSetControlText(this, text); }
