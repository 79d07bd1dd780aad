/*
 * Builds the zoom bar's buttons and editable zoom box, and paints one zoomed image in a scroll
 * area. The bar decides nothing itself: clicks, a chosen entry, a typed Return and the loss of
 * focus go to the callbacks given to its constructor, and the host answers through the setters.
 * The preview reads its public image and zoom at every layout and paint, so after changing either
 * the host has to call RequestLayout, which sets the scroll ranges that DestinationRect then
 * relies on.
 */
#include "viewer/ui/zoom_bar.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/os/library.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/resources.h"
#include "viewer/ui/transparent_bitmap.h"

namespace {

struct ZoomBarButton {
  const char* text;
  UINT id;
  UINT bitmap;
  UINT alternate;  // shown while the button is unusable; 0: none
};

constexpr ZoomBarButton kNavButtons[] = {{"|<", CqemZoomBar::kIdFirst, 193, 201},
                                         {"<", CqemZoomBar::kIdPrevious, 194, 200},
                                         {">", CqemZoomBar::kIdNext, 195, 203},
                                         {">|", CqemZoomBar::kIdLast, 196, 204}};
constexpr ZoomBarButton kViewButtons[] = {{"S/W", CqemZoomBar::kIdBlackWhite, 197, 0},
                                          {"Grau", CqemZoomBar::kIdGrey, 198, 0},
                                          {"Orig", CqemZoomBar::kIdUnprocessed, 199, 0}};

// Gives a null image for id 0 or a bitmap that cannot be loaded, which BarIcon tests for. The
// handle is deleted here once the image has been made from it.
QImage BarBitmap(UINT id) {
  if (id == 0) return {};
  HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(id));
  if (!bitmap) return {};
  QImage image = platform::ui::BitmapImage(bitmap);
  static_cast<void>(DeleteObject(bitmap));
  return image;
}

// The bitmap, light grey let through, as the icon of both states; the alternate one (when
// there is one) is what an unusable button shows.
QIcon BarIcon(const ZoomBarButton& entry) {
  const QImage normal = BarBitmap(entry.bitmap);
  if (normal.isNull()) return {};
  QIcon icon(QPixmap::fromImage(TransparentCopy(normal, kTransparentGrey)));
  const QImage alternate = BarBitmap(entry.alternate);
  // Without an alternate, as for the view buttons, Qt derives the disabled look from the normal
  // pixmap.
  if (!alternate.isNull()) icon.addPixmap(QPixmap::fromImage(TransparentCopy(alternate, kTransparentGrey)), QIcon::Disabled);
  return icon;
}
constexpr const char* kZoomEntries[] = {"300 %", "200 %", "150 %", "100 %", "90 %", "75 %", "50 %"};
constexpr int kSeparatorWidth = 8;
constexpr int kZoomBoxWidth = 90;

}  // namespace

// zoomLeft may be empty, as eventFilter tests it; the other three callbacks are called without a
// test and must be set.
CqemZoomBar::CqemZoomBar(std::function<void(UINT)> command, std::function<void()> zoomChosen,
                         std::function<void()> zoomTyped, std::function<void()> zoomLeft, QWidget* parent)
    : QWidget(parent), m_zoomLeft(std::move(zoomLeft)) {
  setObjectName("105");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto makeButton = [&](const ZoomBarButton& entry) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::number(entry.id));
    button->setText(entry.text);
    // The bitmap when the program has it; the short text otherwise.
    if (const QIcon icon = BarIcon(entry); !icon.isNull()) {
      button->setIcon(icon);
      button->setIconSize(QSize(32, 32));
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    const UINT id = entry.id;
    // The callback and the id are captured by value, since the click comes long after the
    // constructor's parameters are gone.
    connect(button, &QToolButton::clicked, this, [command, id] { command(id); });
    layout->addWidget(button);
    return button;
  };
  // Same order as kNavButtons, so that the kind passed to EnableNavButton is the index here: 3 is
  // the last-image button.
  for (std::size_t i = 0; i < m_nav.size(); ++i) m_nav[i] = makeButton(kNavButtons[i]);
  layout->addSpacing(kSeparatorWidth);
  m_comboZoom = new QComboBox(this);
  m_comboZoom->setObjectName(QString::number(kIdZoomBox));
  m_comboZoom->setEditable(true);
  // A typed zoom is not added to the list when Return is pressed.
  m_comboZoom->setInsertPolicy(QComboBox::NoInsert);
  m_comboZoom->setFixedWidth(kZoomBoxWidth);
  for (const char* entry : kZoomEntries) m_comboZoom->addItem(entry);
  // Adding the first entry to an empty box makes it current, so this undoes the selection of "300
  // %" and GetSelectedZoomText finds nothing chosen yet.
  m_comboZoom->setCurrentIndex(-1);
  m_comboZoom->setEditText(QString());
  // Qt emits activated only for a user's choice, so changes made by the program do not call
  // zoomChosen.
  connect(m_comboZoom, &QComboBox::activated, this, [zoomChosen](int) { zoomChosen(); });
  connect(m_comboZoom->lineEdit(), &QLineEdit::returnPressed, this, [zoomTyped] { zoomTyped(); });
  m_comboZoom->lineEdit()->installEventFilter(this);
  layout->addWidget(m_comboZoom);
  layout->addSpacing(kSeparatorWidth);
  for (std::size_t i = 0; i < m_views.size(); ++i) m_views[i] = makeButton(kViewButtons[i]);
  layout->addStretch(1);
  setFixedHeight(kButtonSize + 6);
}

bool CqemZoomBar::eventFilter(QObject* watched, QEvent* event) {
  // Opening the drop-down list also takes the focus from the line edit; while the list is visible
  // this does not count as leaving the box. The event is then passed on, so the line edit still
  // handles it.
  if (event->type() == QEvent::FocusOut && m_zoomLeft && !(m_comboZoom && m_comboZoom->view()->isVisible())) m_zoomLeft();
  return QWidget::eventFilter(watched, event);
}

void CqemZoomBar::EnableNavButton(int kind, bool enabled) {
  if (kind < 0 || kind >= static_cast<int>(m_nav.size())) return;
  m_nav[static_cast<std::size_t>(kind)]->setEnabled(enabled);
}

void CqemZoomBar::SetZoomText(const std::string& text) {
  m_strZoom = text;
  if (m_comboZoom) m_comboZoom->setEditText(QString::fromStdString(text));
}

void CqemZoomBar::GetSelectedZoomText(std::string& out) const {
  // Reads the current list entry, not the text in the line edit.
  if (!m_comboZoom || m_comboZoom->currentIndex() < 0) return;
  out = m_comboZoom->itemText(m_comboZoom->currentIndex()).toStdString();
}

QToolButton* CqemZoomBar::Button(UINT id) const {
  // Finds a button by the object name makeButton gave it, its id in decimal. An unknown id gives
  // null, and so does kIdZoomBox, because that child is no QToolButton.
  return findChild<QToolButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

CqemImagePreviewWnd::CqemImagePreviewWnd(QString emptyText, QWidget* parent)
    : QAbstractScrollArea(parent), m_emptyText(std::move(emptyText)) {
  setObjectName("1064");
  horizontalScrollBar()->setSingleStep(kLineStep);
  verticalScrollBar()->setSingleStep(kLineStep);
}

QSize CqemImagePreviewWnd::ContentSize() const {
  if (m_hDib.isNull()) return viewport()->size();
  // Fractions are cut off: 301 pixels at zoom 0.5 give 150.
  return {static_cast<int>(m_hDib.width() * m_dZoom), static_cast<int>(m_hDib.height() * m_dZoom)};
}

void CqemImagePreviewWnd::RequestLayout() {
  // Scroll positions restart with every new image or zoom.
  const QSize content = ContentSize();
  const QSize visible = viewport()->size();
  // The range is the part that does not fit: content 1000 wide in a viewport of 400 scrolls from 0
  // to 600. Content that fits gives the range 0 to 0.
  horizontalScrollBar()->setRange(0, std::max(0, content.width() - visible.width()));
  horizontalScrollBar()->setPageStep(visible.width());
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setRange(0, std::max(0, content.height() - visible.height()));
  verticalScrollBar()->setPageStep(visible.height());
  verticalScrollBar()->setValue(0);
  // Needed even when both bars already stood at 0, since scrollContentsBy is then not called and
  // the new image would not appear.
  viewport()->update();
}

// Each axis is decided by itself. In a viewport 400 wide, content of 300 starts at x 50, while
// content of 1000 scrolled to 200 starts at -200.
QRect CqemImagePreviewWnd::DestinationRect() const {
  const QSize content = ContentSize();
  const QSize visible = viewport()->size();
  // Smaller than the window: centred; larger: shifted by the scroll position.
  const int x = content.width() < visible.width() ? (visible.width() - content.width()) / 2
                                                  : -horizontalScrollBar()->value();
  const int y = content.height() < visible.height() ? (visible.height() - content.height()) / 2
                                                    : -verticalScrollBar()->value();
  return {QPoint(x, y), content};
}

void CqemImagePreviewWnd::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::gray);
  if (m_hDib.isNull()) {
    painter.drawText(viewport()->rect(), Qt::AlignCenter, m_emptyText);
    return;
  }
  // Smoothing only when the image is reduced; at 1.0 and above pixels keep hard edges.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, m_dZoom < 1.0);
  painter.drawImage(DestinationRect(), m_hDib);
}

void CqemImagePreviewWnd::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The ranges depend on the viewport's size; resizing therefore also returns the view to the top
  // left.
  RequestLayout();
}

// Nothing is shifted on screen: the whole viewport is repainted, and DestinationRect takes the new
// scroll values then.
void CqemImagePreviewWnd::scrollContentsBy(int, int) { viewport()->update(); }
