// Controls whose texts honour the text guard.
#include "platform/suite/ctl/controls.h"

#include "platform/suite/ctl/text_enabler.h"

namespace {

// A label without a buddy shows its text as a static control does: "&" before a letter marks a
// mnemonic and is not drawn, "&&" is one "&" (a button's text such as "&Details" set on a label
// would otherwise show its "&"). A lone "&" between words stays.
QString WithoutMnemonics(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
      if (text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
        continue;
      }
      if (text[i + 1].isLetterOrNumber()) continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

bool CqemSetControlText(QWidget* control, const QString& text) {
  if (!control || !CqemCtlTextEnabled::Enabled()) return false;
  if (auto* button = dynamic_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* label = dynamic_cast<QLabel*>(control)) {
    label->setText(label->buddy() ? text : WithoutMnemonics(text));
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
