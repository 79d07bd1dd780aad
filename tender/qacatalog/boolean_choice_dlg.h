// The yes/no panel: "&Yes"/"&No", or "satisfied"/"not satisfied" for a knock-out criterion with
// an alert before "not satisfied" is kept; keys J and N; every change is written at once.
#pragma once

#include "tender/qacatalog/choice_base_dlg.h"

class QAction;
class QButtonGroup;
class QRadioButton;

namespace qacatalog {

class BooleanChoiceDlg final : public ChoiceBaseDlg {
  Q_OBJECT

 public:
  BooleanChoiceDlg(QAItem* item, QWidget* parent, const char* name);
  void loadQuestion() override;
  void storeAnswer() override;
  bool isKnockOutMarked() const { return m_knockOut; }

 public slots:
  void update();
  void resetBtnClicked();
  void keyYesSequenceActivated();
  void keyNoSequenceActivated();
  void selectNextUnansweredQuestion();

 protected slots:
  void languageChange();

 private:
  void uncheckBoth();

  QGroupBox* m_answerBox;
  QButtonGroup* m_group;
  QRadioButton* m_yes;
  QRadioButton* m_no;
  bool m_knockOut = false;
  QAction* m_keyYes = nullptr;
  QAction* m_keyNo = nullptr;
};

}  // namespace qacatalog
