// The single-choice and multiple-choice panels: one button per option with a key, five to a
// column; the answer reaches the element only in storeAnswer.
#pragma once

#include <string>
#include <vector>

#include <QCheckBox>
#include <QRadioButton>

#include "tender/qacatalog/choice_base_dlg.h"

class QButtonGroup;
class QGridLayout;

namespace qacatalog {

// A radio button or check box that carries its option's key.
class AnswerRadioButton : public QRadioButton {
  Q_OBJECT

 public:
  AnswerRadioButton(const QString& text, std::string key, QWidget* parent)
      : QRadioButton(text, parent), m_key(std::move(key)) {}
  std::string key() const { return m_key; }

 private:
  std::string m_key;
};

class AnswerCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  AnswerCheckBox(const QString& text, std::string key, QWidget* parent)
      : QCheckBox(text, parent), m_key(std::move(key)) {}
  std::string key() const { return m_key; }

 private:
  std::string m_key;
};

// What the two panels share; they differ in the button kind only.
class OptionChoiceDlg : public ChoiceBaseDlg {
  Q_OBJECT

 public:
  void loadQuestion() override;
  void storeAnswer() override;
  // In option order.
  const std::vector<QAbstractButton*>& optionButtons() const { return m_buttons; }

 public slots:
  void update();
  void resetBtnClicked();
  void selectNextUnansweredQuestion();

 protected slots:
  void languageChange();

 protected:
  OptionChoiceDlg(QAItem* item, QWidget* parent, const char* name, bool single);
  void finish();

 private:
  std::string keyOf(const QAbstractButton* button) const;
  void uncheckAll();

  std::vector<QAbstractButton*> m_buttons;
  QGroupBox* m_answerBox;
  QGridLayout* m_answerGrid;
  QButtonGroup* m_group = nullptr;
  bool m_single;
};

class SingleChoiceDlg final : public OptionChoiceDlg {
  Q_OBJECT

 public:
  SingleChoiceDlg(QAItem* item, QWidget* parent, const char* name);
};

class MultiChoiceDlg final : public OptionChoiceDlg {
  Q_OBJECT

 public:
  MultiChoiceDlg(QAItem* item, QWidget* parent, const char* name);
};

}  // namespace qacatalog
