/*
 * Builds two small blocks for the answer panels: a label showing the weighting and a boxed editor
 * for the comment. The label is fixed at construction, while the comment passes in and out as
 * plain text through the editor, which holds the only copy.
 */
#include "tender/qacatalog/comment_widget.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>

#include "tender/qacatalog/panel_colours.h"
#include "tender/qacatalog/translate.h"

namespace qacatalog {

namespace {
constexpr int kSpacerWidth = 20;
constexpr int kCommentHeight = 85;
}  // namespace

WeightWidget::WeightWidget(QWidget* parent, const QString& weight) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Only %1 is replaced and the last percent sign stays: 30 gives "weighting: 30 %" before
  // translation.
  auto* label = new QLabel(qaTr("WeightWidget", "weighting: %1 %").arg(weight), this);
  label->setObjectName(QStringLiteral("weightLabel"));
  // Palette and font are changed as copies and take effect only when set back.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kAttentionColour);
  label->setPalette(palette);
  QFont font = label->font();
  font.setWeight(QFont::Bold);
  label->setFont(font);
  layout->addWidget(label);
  auto* spacer = new QWidget(this);
  spacer->setMinimumWidth(kSpacerWidth);
  layout->addWidget(spacer);
}

CommentWidget::CommentWidget(QWidget* parent, const char* name) : QWidget(parent) {
  if (name) setObjectName(QString::fromLatin1(name));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* box = new QGroupBox(qaTr("CommentWidget", "Comment"), this);
  auto* inner = new QHBoxLayout(box);
  m_edit = new QPlainTextEdit(box);
  m_edit->setObjectName(QStringLiteral("commentEdit"));
  inner->addWidget(m_edit);
  layout->addWidget(box);
  setMaximumHeight(kCommentHeight);
}

// Replaces the whole text and also clears the editor's undo history.
void CommentWidget::setComment(const QString& text) { m_edit->setPlainText(text); }

QString CommentWidget::comment() const { return m_edit->toPlainText(); }

}  // namespace qacatalog
