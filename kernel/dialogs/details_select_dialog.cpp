// The details dialog over a preview list.
#include "kernel/dialogs/details_select_dialog.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "kernel/dialogs/dialog_texts.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

// Shows one of several prepared texts at a time: the current row of the list is the index into
// m_entries of the text displayed below it. The constructor only builds and connects the widgets.
// OnInitDialog makes the title and the rows, so m_caption and m_entries must be set before the
// dialog opens.
CqemDetailsSelectDialog::CqemDetailsSelectDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_list(new QListWidget(this)),
      m_text(new CqemTextEdit(QStringLiteral("243"), this)),
      m_close(new CqemButton(QStringLiteral("IDCANCEL"), CqemDialogText(108, "Schließen"), this)) {
  m_list->setObjectName(QStringLiteral("242"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(m_text, 1);
  layout->addWidget(m_close, 0, Qt::AlignRight);
  connect(m_close, &QPushButton::clicked, this, [this] { EndDialog(kDialogCancel); });
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
    // Qt reports row -1 when no row is current, as after clear(). That is tested before the cast,
    // which would turn it into a huge index.
    const bool inside = row >= 0 && static_cast<size_t>(row) < m_entries.size();
    m_text->setPlainText(inside ? m_entries[static_cast<size_t>(row)] : QString());
  });
}

bool CqemDetailsSelectDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  CqemCtlTextEnabler enabled;
  QString title = m_caption.isEmpty() ? QStringLiteral("Varentek Quillbox") : m_caption;
  title += QStringLiteral(" - ") + CqemDialogText(4150, "Details auswählen");
  SetWindowText(title);
  CqemSetLanguageText(m_close, 108);
  m_list->clear();
  for (size_t i = 0; i < m_entries.size(); ++i)
    m_list->addItem(CqemDialogText(5104, "Daten") + QLatin1Char(' ') + QString::number(i + 1));
  // Fires currentRowChanged, whose handler fills the text field.
  if (!m_entries.empty()) m_list->setCurrentRow(0);
  return true;
}
