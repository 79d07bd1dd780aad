// The control library's controls: button, label, single- and multi-line edit whose texts
// change only inside a text-enabler scope (text_enabler.h).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "platform/os/export.h"

class QWidget;

// Sets the text of a CqemButton, CqemStatic, CqemEdit, CqemTextEdit or the title of any other
// widget (a label without a buddy drops mnemonic "&" markers, as a static control does not draw
// them). false, with the text unchanged, outside an enabler scope or for a null control.
QEM_PLATFORM_API bool CqemSetControlText(QWidget* control, const QString& text);

// The object name is the control id ("IDOK", "243"), which is how tests and dialog scripts
// find a control. Each SetText is refused (false) outside an enabler scope.
class QEM_PLATFORM_API CqemButton : public QPushButton {
 public:
  CqemButton(const QString& id, const QString& text, QWidget* parent);
  bool SetText(const QString& text);
};

class QEM_PLATFORM_API CqemStatic : public QLabel {
 public:
  CqemStatic(const QString& id, const QString& text, QWidget* parent);
  bool SetText(const QString& text);
};

// A single-line edit.
class QEM_PLATFORM_API CqemEdit : public QLineEdit {
 public:
  CqemEdit(const QString& id, QWidget* parent);
  bool SetText(const QString& text);
};

// A multi-line edit (the multi-line style of a Windows edit): read-only unless told, CR LF
// line breaks taken as one.
class QEM_PLATFORM_API CqemTextEdit : public QPlainTextEdit {
 public:
  CqemTextEdit(const QString& id, QWidget* parent, bool readOnly = true);
  bool SetText(const QString& text);
  QString Text() const { return toPlainText(); }
};
