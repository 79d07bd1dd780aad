// The answer panels' small blocks: the question's weighting in dark red, and the bidder's
// comment in a plain-text editor (what is typed is what the catalogue holds).
#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace qacatalog {

class WeightWidget : public QWidget {
  Q_OBJECT

 public:
  // "weighting: %1 %" with the text in place of %1, unchanged.
  WeightWidget(QWidget* parent, const QString& weight);
};

class CommentWidget : public QWidget {
  Q_OBJECT

 public:
  CommentWidget(QWidget* parent, const char* name);
  void setComment(const QString& text);
  QString comment() const;
  QPlainTextEdit* editor() const { return m_edit; }

 private:
  QPlainTextEdit* m_edit;
};

}  // namespace qacatalog
