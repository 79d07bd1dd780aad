// The free-text panel: a plain-text editor whose text is the answer as typed; reset asks first.
#pragma once

#include "tender/qacatalog/choice_base_dlg.h"

class QPlainTextEdit;

namespace qacatalog {

class TextChoiceDlg final : public ChoiceBaseDlg {
  Q_OBJECT

 public:
  TextChoiceDlg(QAItem* item, QWidget* parent, const char* name);
  void loadQuestion() override;
  void storeAnswer() override;
  QPlainTextEdit* editor() const { return m_edit; }

 public slots:
  void update();
  void resetLinkClicked();
  void selectNextUnansweredQuestion();

 protected slots:
  void languageChange();

 private:
  QPlainTextEdit* m_edit;
  QGroupBox* m_answerBox;
};

}  // namespace qacatalog
