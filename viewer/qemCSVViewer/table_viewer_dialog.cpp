/*
 * Builds the viewer window and turns its controls into calls on the page window and the model.
 * Buttons, zoom list, font list and the page window's loaded callback all end in OnCommand, which
 * picks the action by id. The constructor only sets up the controls; the load starts in
 * OnInitDialog, so file name and status text have to be set before the dialog runs. After a load
 * or a page command the font list is refilled from the model, and its checks are handed back as
 * the selection that drawing uses.
 */
#include "viewer/qemCSVViewer/table_viewer_dialog.h"

#include "viewer/qemCSVViewer/check_list.h"
#include "viewer/qemCSVViewer/trace_log.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "viewer/qemCSVViewer/csv_model.h"
#include "viewer/qemCSVViewer/table_view.h"

namespace {

constexpr int kMinimumWidth = 760;
constexpr int kMinimumHeight = 494;

// A button's text: the language text when it has one (0: none), else the built-in one.
struct TableButton {
  UINT id;
  UINT text;
  const char* builtIn;
};

constexpr TableButton kTableButtons[] = {
    {qemCSVViewer::kIdFirst, 0, "|<"},
    {qemCSVViewer::kIdPrevious, 0, "<"},
    {qemCSVViewer::kIdNext, 0, ">"},
    {qemCSVViewer::kIdLast, 0, ">|"},
    {qemCSVViewer::kIdLarger, qemCSVViewer::kTextLarger, "Larger"},
    {qemCSVViewer::kIdSmaller, qemCSVViewer::kTextSmaller, "Smaller"},
    {qemCSVViewer::kIdSwap, 0, "X<->Y"}};

// A static inside the function is built on first use, so SetTexts can be called at any time, even
// during static initialization.
std::function<std::string(UINT)>& ProcessTexts() {
  static std::function<std::string(UINT)> texts;
  return texts;
}

}  // namespace

// Title and button texts are read once in the viewer's constructor, so a new source reaches those
// only in viewers built later; the page window's notes ask again each time.
void qemCSVViewer::SetTexts(std::function<std::string(UINT)> loadText) {
  ProcessTexts() = std::move(loadText);
}

QString qemCSVViewer::Text(UINT id, const char* builtIn) {
  const std::function<std::string(UINT)>& texts = ProcessTexts();
  // Id 0 and a missing source skip the call, as calling an empty std::function throws. An empty
  // result falls back to the built-in text as well.
  const std::string text = id && texts ? texts(id) : std::string();
  return QString::fromStdString(text.empty() ? std::string(builtIn) : text);
}

qemCSVViewer::qemCSVViewer(CqemCSV& model, QWidget* parent) : CqemDialog(kTemplateId, parent), m_model(model) {
  // The path comes before Start, as the log writes its start line only when it has a file.
  qem::viewer::TableTrace::SetLogFile(qem::viewer::TableTrace::kViewerLogFile);
  qem::viewer::TableTrace::Start(false);
  qem::viewer::TableTrace::Report("qemCSVViewer", "qemCSVViewer()");
  setWindowTitle(Text(kTextTitle, "Varentek Quillbox Text Extraction"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QWidget(this);
  bar->setObjectName("108");
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  m_zoom = new QComboBox(bar);
  m_zoom->setObjectName(QString::number(kIdZoom));
  for (int percent : qemCSVDraw::kZoomPercent) m_zoom->addItem(QString::number(percent) + "%");
  m_zoom->setCurrentIndex(qemCSVDraw::kDefaultZoomIndex);
  // Connected after the list is filled: the first addItem already changes the current index, and
  // the command would then use m_view, which is still null.
  connect(m_zoom, &QComboBox::currentIndexChanged, this, [this](int) { OnCommand(kIdZoom); });
  barLayout->addWidget(m_zoom);
  m_fontBox = new qemComboBox(bar, Text(kTextFonts, "Fonts").toStdString());
  m_fontBox->setObjectName(QString::number(kIdFontBox));
  if (qemListBox* fonts = m_fontBox->DropDown()) fonts->SetOnToggle([this] { OnCommand(kIdFontsChanged); });
  barLayout->addWidget(m_fontBox);
  for (const TableButton& entry : kTableButtons) {
    auto* button = new QToolButton(bar);
    // The id in decimal is the object name, by which Button finds the control again; a button
    // added to the table needs no member of its own.
    button->setObjectName(QString::number(entry.id));
    button->setText(Text(entry.text, entry.builtIn));
    const UINT id = entry.id;
    connect(button, &QToolButton::clicked, this, [this, id] { OnCommand(id); });
    barLayout->addWidget(button);
  }
  barLayout->addStretch(1);
  layout->addWidget(bar);
  // The callback comes from the page window's timer handler, thus on the window's thread, where
  // controls may be changed.
  m_view = new qemCSVDraw(m_model, [this] { OnCommand(kIdLoaded); }, this);
  m_view->setObjectName("109");
  layout->addWidget(m_view, 1);
  m_statusBar = new QStatusBar(this);
  m_statusBar->setObjectName("110");
  layout->addWidget(m_statusBar);
}

// Null for an id that belongs to no tool button, such as kIdZoom, which names a combo box.
QToolButton* qemCSVViewer::Button(UINT id) const { return findChild<QToolButton*>(QString::number(id)); }

bool qemCSVViewer::OnInitDialog() {
  CqemDialog::OnInitDialog();
  m_statusBar->showMessage(QString::fromStdString(m_status));
  // The dialog covers its parent less 20 pixels on each side: over a parent 1000 wide it gets 960,
  // though never less than the minimum size.
  if (parentWidget()) setGeometry(parentWidget()->frameGeometry().adjusted(20, 20, -20, -20));
  m_bSwap = false;
  // The model can outlive the dialog and would otherwise keep the swap of an earlier one, while
  // m_bSwap starts out false. It has to be set before Open, because the lines are parsed with it.
  m_model.SetSwap(false);
  if (!m_path.empty()) m_view->Open(m_path);
  return true;
}

void qemCSVViewer::done(int result) {
  // The loader ends before the window goes.
  m_view->Close();
  qemComboBox::CloseOpen();
  if (FontList()) FontList()->ClearList();
  CqemDialog::done(result);
}

qemListBox* qemCSVViewer::FontList() const noexcept { return m_fontBox ? m_fontBox->DropDown() : nullptr; }

// With no current page (0) the model hands out the fonts of the whole data.
void qemCSVViewer::RefreshFonts() {
  qemListBox* fonts = FontList();
  if (!fonts) return;
  const std::vector<std::string> pageFonts = m_model.GetPageFonts(m_view->CurrentPage());
  // A page without fonts empties the list (SetItems keeps the old items for an empty list).
  if (!fonts->SetItems(pageFonts)) fonts->ClearList();
  ApplyCheckedFonts();
}

// Replaces the selection gathered during the load with the checked names, so from here on it
// covers the listed fonts only.
void qemCSVViewer::ApplyCheckedFonts() {
  std::vector<std::string> checked;
  if (qemListBox* fonts = FontList()) checked = fonts->GetCheckedItems();
  m_model.SetSelectedFonts(std::move(checked));
  m_view->viewport()->update();
}

void qemCSVViewer::OnCommand(UINT id) {
  switch (id) {
    case kIdLoaded: {
      // The page window has laid out the pages and gone to page 1 before it sends this command, so
      // the list gets that page's fonts.
      RefreshFonts();
      const bool pages = m_model.PageCount() > 1;
      // With one page or none there is nowhere to go, so all four page buttons are disabled.
      for (UINT page : {kIdFirst, kIdPrevious, kIdNext, kIdLast}) Button(page)->setEnabled(pages);
      break;
    }
    case kIdFirst: m_view->FirstPage(); RefreshFonts(); break;
    case kIdPrevious: m_view->PreviousPage(); RefreshFonts(); break;
    case kIdNext: m_view->NextPage(); RefreshFonts(); break;
    case kIdLast: m_view->LastPage(); RefreshFonts(); break;
    case kIdZoom:
      if (m_zoom->currentIndex() >= 0) m_view->SetZoom(m_zoom->currentIndex());
      break;
    case kIdFontsChanged: ApplyCheckedFonts(); break;
    case kIdLarger:
    case kIdSmaller:
      m_model.StepScale(id == kIdLarger ? 10.0f : 0.0f);
      // Has no effect during a load; the layout at its end then uses the new scales.
      m_view->Relayout();
      break;
    case kIdSwap:
      m_bSwap = !m_bSwap;
      m_model.SetSwap(m_bSwap);
      // x and y are exchanged while parsing, so the file has to be loaded anew.
      m_view->Open(m_path);
      // Open puts the page window back to 100 % while the zoom list keeps its entry; sending the
      // command again applies that entry, such as 200 % for index 4.
      OnCommand(kIdZoom);
      break;
    default: break;
  }
}

void CTableViewerCall::Run(QWidget* parent) {
  qemCSVViewer viewer(CqemCSV::Instance(), parent);
  viewer.SetFileName(m_fileName);
  viewer.SetStatusText(m_statusText);
  // Runs after both texts are set, so the hook may still replace them, and before DoModal, which
  // blocks until the dialog is closed.
  if (m_beforeRun) m_beforeRun(viewer);
  viewer.DoModal();
}
