// The property sheet on QTabWidget.
#include "platform/suite/ctl/property_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/suite/ctl/caption.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/qt/title_width.h"

// Builds a dialog of tabs with a single OK button and a caption installed on it. Pages are added
// first; then DoModal or the first show, whichever comes earlier, runs OnInitSheet through
// InitOnce. The constructor and AddPage set their texts freely, while later changes of title or
// tab names need an open enabler scope.
CqemPropertySheet::CqemPropertySheet(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QStringLiteral("qemSheetTabs"));
  // Every tab's name whole: the sheet is as wide as its tabs, none cut or behind scroll arrows.
  m_tabs->setElideMode(Qt::ElideNone);
  m_tabs->setUsesScrollButtons(false);
  layout->addWidget(m_tabs, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("IDOK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  m_caption = new CSingleLineCaption;
  m_caption->Install(this);
}

CqemPropertySheet::~CqemPropertySheet() = default;

int CqemPropertySheet::AddPage(QWidget* page, const QString& tabText) {
  return m_tabs->addTab(page, tabText);
}
int CqemPropertySheet::PageCount() const { return m_tabs->count(); }
QWidget* CqemPropertySheet::Page(int index) const { return m_tabs->widget(index); }

bool CqemPropertySheet::SetTitle(const QString& title) {
  if (!CqemCtlTextEnabled::Enabled()) return false;
  setWindowTitle(title);
  platform::ui::FitWindowTitle(*this, title);  // a window manager would cut a wider title
  return true;
}

bool CqemPropertySheet::SetPageText(int index, const QString& text) {
  // A bad index gets the same false as a closed scope, so the caller can't tell the two apart.
  if (!CqemCtlTextEnabled::Enabled() || index < 0 || index >= m_tabs->count()) return false;
  m_tabs->setTabText(index, text);
  return true;
}
QString CqemPropertySheet::PageText(int index) const { return m_tabs->tabText(index); }

void CqemPropertySheet::InitOnce() {
  if (m_initialised) return;
  // Set before the hook runs, so that a show caused by OnInitSheet itself does not enter it again.
  m_initialised = true;
  OnInitSheet();
}

void CqemPropertySheet::showEvent(QShowEvent* event) {
  // Covers a sheet opened with show() instead of DoModal; after DoModal the flag is already set
  // and this does nothing.
  InitOnce();
  QDialog::showEvent(event);
}

int CqemPropertySheet::DoModal() {
  InitOnce();
  // OK is the only button, so 2 comes from Escape or from closing the window.
  return exec() == QDialog::Accepted ? 1 : 2;
}
