// The zoom, go-to-page and threshold dialogs.
#include "viewer/ui/page_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "platform/ui/qt/title_width.h"
#include "viewer/ui/viewer_ids.h"

namespace {

// Builds three dialogs that exchange data with their caller through public members. Each
// constructor creates the controls and connects the buttons, and OnInitDialog carries the members'
// values into the controls, so the caller has to set them before it runs. OK leads to the dialog's
// OnOK, which reads the controls back into the members and then accepts. Cancel goes straight to
// reject, so nothing the user entered is copied back.
constexpr const char* kZoomChoices[] = {"300 %", "250 %", "200 %", "175 %", "150 %",
                                        "125 %", "100 %", "90 %",  "80 %",  "75 %",
                                        "70 %",  "60 %",  "50 %",  "20 %",  "10 %"};
constexpr int kFineResolution = 200;
constexpr int kScreenResolution = 96;

QDialogButtonBox* OkCancel(QWidget* parent) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("IDOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("IDCANCEL"));
  return buttons;
}

// A text of the resource library ("" without a loader).
QString Shown(const std::function<std::string(unsigned)>& text, unsigned id) {
  return QString::fromStdString(text ? text(id) : std::string());
}

}  // namespace

CDlgZoom::CDlgZoom(const std::function<std::string(unsigned)>& text, QWidget* parent) : CqemDialog(130, parent) {
  setWindowTitle(Shown(text, qem::viewer::kTextZoomTitle));
  auto* layout = new QVBoxLayout(this);
  auto* zoomLabel = new QLabel(Shown(text, qem::viewer::kTextZoomPercent), this);
  zoomLabel->setObjectName(QStringLiteral("1000"));
  layout->addWidget(zoomLabel);
  m_combo = new QComboBox(this);
  m_combo->setObjectName(QStringLiteral("1001"));
  m_combo->setEditable(true);
  // Pressing Enter in an editable combo would otherwise add the typed text to the list of choices.
  m_combo->setInsertPolicy(QComboBox::NoInsert);
  m_combo->lineEdit()->setObjectName(QStringLiteral("1001"));
  layout->addWidget(m_combo);
  m_expand = new QPushButton(QStringLiteral(">>"), this);
  m_expand->setObjectName(QStringLiteral("1002"));
  layout->addWidget(m_expand);
  m_resolutionPart = new QWidget(this);
  auto* part = new QVBoxLayout(m_resolutionPart);
  auto* resolutionLabel = new QLabel(Shown(text, qem::viewer::kTextZoomResolution), m_resolutionPart);
  resolutionLabel->setObjectName(QStringLiteral("1003"));
  part->addWidget(resolutionLabel);
  m_radio96 = new QRadioButton(QStringLiteral("96 dpi"), m_resolutionPart);
  m_radio96->setObjectName(QStringLiteral("1004"));
  m_radio200 = new QRadioButton(QStringLiteral("200 dpi"), m_resolutionPart);
  m_radio200->setObjectName(QStringLiteral("1005"));
  part->addWidget(m_radio96);
  part->addWidget(m_radio200);
  layout->addWidget(m_resolutionPart);
  auto* buttons = OkCancel(this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgZoom::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_expand, &QPushButton::clicked, this, &CDlgZoom::OnExpand);
  // textEdited fires for the user's own edits and not for setEditText, so OnEditChange can write
  // the text back without triggering itself again.
  connect(m_combo->lineEdit(), &QLineEdit::textEdited, this, &CDlgZoom::OnEditChange);
  connect(m_combo->lineEdit(), &QLineEdit::editingFinished, this, &CDlgZoom::OnEditChange);
}

// Text without a leading number counts as 0 and so comes out as 1.
int CDlgZoom::ZoomOfText(const QString& text) {
  const int value = std::atoi(text.toLatin1().constData());
  return std::clamp(value, kMinimumZoom, kMaximumZoom);
}

bool CDlgZoom::OnInitDialog() {
  // The resolution part stays hidden until button 1002 asks for it.
  m_resolutionPart->hide();
  // Any value other than 200 is turned into 96, so one radio button is always checked and OnOK
  // gets a defined answer even if the resolution part is never opened.
  if (m_nResolution == kFineResolution) {
    m_radio200->setChecked(true);
  } else {
    m_nResolution = kScreenResolution;
    m_radio96->setChecked(true);
  }
  m_radio96->setEnabled(false);
  m_radio200->setEnabled(false);
  m_combo->clear();
  for (const char* choice : kZoomChoices) m_combo->addItem(QString::fromLatin1(choice));
  // A zoom of 0 becomes 100. This has to come before the clamp, which would turn it into 1.
  if (m_nZoom == 0) m_nZoom = 100;
  m_nZoom = std::clamp(m_nZoom, kMinimumZoom, kMaximumZoom);
  // Set after the list is filled, because the first item added to an empty combo becomes current
  // and puts its own text, 300 %, into the edit field.
  m_combo->setEditText(QString::number(m_nZoom));
  return true;
}

void CDlgZoom::OnExpand() {
  m_expand->setEnabled(false);
  m_resolutionPart->show();
  m_radio96->setEnabled(true);
  m_radio200->setEnabled(true);
  adjustSize();
}

// Runs on each edit as well as at the end of editing: 2500 becomes 2000 at once, and an emptied
// field reads as 0 and becomes 1. A value in range is left untouched, so a typed percent sign
// stays.
void CDlgZoom::OnEditChange() {
  const int value = std::atoi(m_combo->currentText().toLatin1().constData());
  if (value > kMaximumZoom || value < kMinimumZoom)
    m_combo->setEditText(QString::number(std::clamp(value, kMinimumZoom, kMaximumZoom)));
}

void CDlgZoom::OnOK() {
  m_nResolution = m_radio96->isChecked() ? kScreenResolution : kFineResolution;
  m_nZoom = ZoomOfText(m_combo->currentText());
  accept();
}

CDlgGotoPage::CDlgGotoPage(const std::function<std::string(unsigned)>& text, QWidget* parent)
    : CqemDialog(166, parent) {
  setWindowTitle(Shown(text, qem::viewer::kTextGotoTitle));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(Shown(text, qem::viewer::kTextGotoPage), this);
  layout->addWidget(label);
  m_combo = new QComboBox(this);
  m_combo->setObjectName(QStringLiteral("1048"));
  label->setBuddy(m_combo);
  layout->addWidget(m_combo);
  auto* buttons = OkCancel(this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgGotoPage::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool CDlgGotoPage::OnInitDialog() {
  m_combo->clear();
  for (int page = 1; page <= m_nPageCount; ++page) m_combo->addItem(QString::number(page));
  // Page n sits at index n - 1, so page 3 of 5 selects index 2. A page outside the range needs the
  // explicit -1, since filling the list has already made the first item current.
  m_combo->setCurrentIndex(m_nCurrentPage >= 1 && m_nCurrentPage <= m_nPageCount ? m_nCurrentPage - 1 : -1);
  return true;
}

void CDlgGotoPage::OnOK() {
  m_nCurrentPage = m_combo->currentIndex() + 1;
  accept();
}

CDlgThreshold::CDlgThreshold(QWidget* parent, const QString& label) : CqemDialog(152, parent) {
  auto* layout = new QVBoxLayout(this);
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("1024"));
  layout->addWidget(m_label);
  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setObjectName(QStringLiteral("1025"));
  m_slider->setRange(kMinimum, kMaximum);
  m_label->setBuddy(m_slider);
  layout->addWidget(m_slider);
  const QString name = label.isEmpty() ? QStringLiteral("Schwellwert:") : label;
  connect(m_slider, &QSlider::valueChanged, this,
          [this, name](int value) { m_label->setText(name + QLatin1Char(' ') + QString::number(value)); });
  // valueChanged fires only on a change, so the label gets its first text here. With a threshold
  // of 0 the slider stays at its initial 0 and the signal would not come.
  m_label->setText(name + QLatin1Char(' ') + QString::number(m_slider->value()));
  auto* buttons = OkCancel(this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgThreshold::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Without a title of its own it shows the program's name, which must not be cut short.
  platform::ui::FitWindowTitle(*this, QString());
}

bool CDlgThreshold::OnInitDialog() {
  // A threshold of 200 moves the slider to 127, and OK then returns 127.
  m_slider->setValue(std::clamp(m_nThreshold, kMinimum, kMaximum));
  return true;
}

void CDlgThreshold::OnOK() {
  m_nThreshold = m_slider->value();
  accept();
}
