/*
 * Sets a field's read-only state, background and text together, so that its look tells whether it
 * can be edited. The editable variants fall back to the computed ones when the bid is locked,
 * unless force is set. Line edits share one helper, while text boxes are set up directly.
 */
#include "tender/bidding/forms/field_looks.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTextEdit>

#include "tender/bidding/calc/number_entry.h"

namespace tendrix {
namespace {

// Changes a copy of the widget's own palette, so its other colour roles stay as they were.
void paint(QWidget* widget, QPalette::ColorRole role, int grey) {
  QPalette palette = widget->palette();
  palette.setColor(role, QColor(grey, grey, grey));
  widget->setPalette(palette);
}

void apply(QLineEdit* field, const QString& text, const TX_FieldLook& look) {
  field->setDragEnabled(look.draggable);
  field->setReadOnly(look.readOnly);
  paint(field, QPalette::Base, look.background);
  field->setAlignment(look.alignment | Qt::AlignVCenter);
  field->setText(text);
}

}  // namespace

void showComputedText(QLineEdit* field, const QString& text, bool rightAlign) {
  apply(field, text, TX_Numbers::computedLook(rightAlign));
}

void showEditableText(QLineEdit* field, const QString& text, bool rightAlign, bool locked, bool force) {
  if (locked && !force) {
    showComputedText(field, text, rightAlign);
    return;
  }
  apply(field, text, {false, true, TX_FieldLook::kEditableWhite, rightAlign ? Qt::AlignRight : Qt::AlignLeft});
}

void showComputedCell(QTextEdit* field, const QString& text) {
  field->setReadOnly(true);
  // A text box draws its paper on the viewport, a widget of its own, so both get the colour.
  paint(field->viewport(), QPalette::Base, TX_FieldLook::kReadOnlyGrey);
  paint(field, QPalette::Base, TX_FieldLook::kReadOnlyGrey);
  field->setPlainText(text);
}

void showEditableCell(QTextEdit* field, const QString& text, bool locked, bool force) {
  if (locked && !force) {
    showComputedCell(field, text);
    return;
  }
  field->setReadOnly(false);
  paint(field->viewport(), QPalette::Base, TX_FieldLook::kEditableWhite);
  paint(field, QPalette::Base, TX_FieldLook::kEditableWhite);
  field->setPlainText(text);
}

// The grey stays in the button's palette, so setEnabled(true) alone does not bring the old colour
// back.
void disableButton(QPushButton* button) {
  button->setEnabled(false);
  paint(button, QPalette::Button, TX_FieldLook::kReadOnlyGrey);
}

QLabel* addHeading(QWidget* form, const char* name, const QString& caption) {
  auto* heading = new QLabel(form);
  heading->setObjectName(QString::fromLatin1(name));
  heading->setGeometry(10, 10, 450, 25);
  QFont font(QStringLiteral("Arial"), 10);
  font.setWeight(QFont::Bold);
  heading->setFont(font);
  heading->setText(caption);
  return heading;
}

// With a null labelName no label is made and caption goes unused. The label ends at x = 175 (10 +
// 165), just short of the default field at 180. The form owns both widgets as their parent.
QLineEdit* addRow(QWidget* form, const char* labelName, const QString& caption, const char* fieldName, int y,
                  int fieldX, int fieldWidth) {
  if (labelName) {
    auto* label = new QLabel(form);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setGeometry(10, y, 165, 20);
    label->setText(caption);
  }
  auto* field = new QLineEdit(form);
  field->setObjectName(QString::fromLatin1(fieldName));
  field->setGeometry(fieldX, y, fieldWidth, 20);
  field->setFrame(true);
  return field;
}

}  // namespace tendrix
