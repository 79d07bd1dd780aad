// The main window's modal boxes with object-named buttons (for dialog scripts and tests).
#pragma once

#include <QMessageBox>
#include <QString>

#include <initializer_list>

struct BoxButton {
  QString text;
  const char* objectName;
};

// The index of the button pressed, -1 when none (closed without a button).
int askBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
           const char* objectName, std::initializer_list<BoxButton> buttons, int defaultIndex,
           int escapeIndex);
// One "OK" button.
void tellBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const char* objectName);
