// The looks of the forms' fields: computed (read-only, grey, not draggable) and editable
// (white, draggable; computed under a framework contract unless forced) line edits, read-only
// text boxes on grey paper and disabled buttons. Every form sets a field's text through these.
#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QWidget;

namespace tendrix {

void showComputedText(QLineEdit* field, const QString& text, bool rightAlign);
void showEditableText(QLineEdit* field, const QString& text, bool rightAlign, bool locked, bool force = false);
void showComputedCell(QTextEdit* field, const QString& text);
void showEditableCell(QTextEdit* field, const QString& text, bool locked, bool force = false);
void disableButton(QPushButton* button);

// The rows of the address and information forms: a bold Arial heading, and a label with its
// line edit (sunken frame) in the row at y.
QLabel* addHeading(QWidget* form, const char* name, const QString& caption);
QLineEdit* addRow(QWidget* form, const char* labelName, const QString& caption, const char* fieldName, int y,
                  int fieldX = 180, int fieldWidth = 280);

}  // namespace tendrix
