// The dialog base: template id as object name, modal run, moves.
#include "platform/suite/ctl/dialog.h"

#include "platform/ui/qt/message_box.h"  // IDOK, IDCANCEL

#include <QMoveEvent>

CqemDialog::CqemDialog(UINT templateId, QWidget* parent)
    : QDialog(parent), m_nTemplateId(templateId) {
  setObjectName(QString::number(templateId));
  setModal(true);
}

CqemDialog::~CqemDialog() = default;

int CqemDialog::DoModal() {
  static_cast<void>(OnInitDialog());
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CqemDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  OnMove(event->pos().x(), event->pos().y());
}
