// The answer panels' base: the question box with the question text, the optional comment
// widget, and the edits every panel makes on its question element (which is the catalogue's).
#pragma once

#include <string>

#include <QWidget>

#include "tender/qacatalog/answer_state.h"
#include "tender/qacatalog/element_access.h"

class QGroupBox;
class QHBoxLayout;
class QTextEdit;
class QVBoxLayout;

namespace gui_util {
class Link;
}

namespace qacatalog {

class CommentWidget;
class QAItem;

class ChoiceBaseDlg : public QWidget {
  Q_OBJECT

 public:
  ChoiceBaseDlg(QAItem* item, QWidget* parent, const char* name);

  // Builds the panel's controls from the element and shows the stored answer.
  virtual void loadQuestion() = 0;
  // Writes the answer (and comment) into the element.
  virtual void storeAnswer() = 0;

  AnswerState answerState() const { return m_state; }
  QAItem* item() const { return m_item; }
  CommentWidget* commentWidget() const { return m_comment; }

 protected:
  // The state kept and passed on to the tree item.
  void setState(AnswerState state);
  bool hasChild(const char* name) const;
  std::string childText(const char* name) const;
  void removeFirst(const char* name);
  void removeAll(const char* name);
  // A new element holding one data section, the element's last child.
  void writeValue(const char* name, const std::string& value);
  // The comment widget with the first comment's text, when the element has a comment.
  void loadComment();
  // The comment widget's text as the element's last child, in place of the first comment.
  void storeComment();
  // An empty comment in place of the first one, and an empty widget; nothing without one.
  void clearComment();
  QString display(const std::string& bytes) const;
  std::string stored(const QString& text) const;
  // The row of weighting, links and extras; the links are created here.
  QHBoxLayout* createButtonRow();
  void addLinks(QHBoxLayout* row);

  QVBoxLayout* m_layout;
  QGroupBox* m_outer;
  NodePtr& m_element;
  QTextEdit* m_questionText;
  QAItem* m_item;
  AnswerState m_state;
  CommentWidget* m_comment = nullptr;
  gui_util::Link* m_nextLink = nullptr;
  gui_util::Link* m_resetLink = nullptr;
};

}  // namespace qacatalog
