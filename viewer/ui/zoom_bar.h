// The image viewer's controls: CqemZoomBar (first, previous, next and last image, the zoom box
// 1001 and the black-and-white, grey and unprocessed views, each sending its command to the
// host) and CqemImagePreviewWnd (one image at a zoom factor, centred on grey, scrolled when it
// is larger than the window).
#pragma once

#include <array>
#include <functional>
#include <string>

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>

#include "platform/ui/ui_types.h"

class QComboBox;
class QToolButton;

class CqemZoomBar final : public QWidget {
 public:
  static constexpr int kButtonSize = 40;
  static constexpr UINT kIdZoomBox = 1001;
  static constexpr UINT kIdFirst = 1055;
  static constexpr UINT kIdPrevious = 1056;
  static constexpr UINT kIdNext = 1057;
  static constexpr UINT kIdLast = 1058;
  static constexpr UINT kIdBlackWhite = 32808;
  static constexpr UINT kIdGrey = 32809;
  static constexpr UINT kIdUnprocessed = 32812;

  // command: a button's id when it is clicked; zoomChosen: an entry chosen in the zoom box;
  // zoomTyped: Return pressed on a typed text; zoomLeft: the zoom box lost the focus.
  CqemZoomBar(std::function<void(UINT)> command, std::function<void()> zoomChosen, std::function<void()> zoomTyped,
              std::function<void()> zoomLeft, QWidget* parent = nullptr);

  // Kind 0 to 3: first, previous, next, last; other kinds are ignored.
  void EnableNavButton(int kind, bool enabled);
  void SetZoomText(const std::string& text);
  // The selected entry's text into out; out unchanged when nothing is selected.
  void GetSelectedZoomText(std::string& out) const;

  QToolButton* Button(UINT id) const;
  QComboBox* ZoomBox() const noexcept { return m_comboZoom; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QComboBox* m_comboZoom = nullptr;
  std::array<QToolButton*, 4> m_nav{};
  std::array<QToolButton*, 3> m_views{};
  std::function<void()> m_zoomLeft;
  std::string m_strZoom;
};

class CqemImagePreviewWnd final : public QAbstractScrollArea {
 public:
  static constexpr int kLineStep = 8;

  // emptyText: what is drawn on grey without an image.
  explicit CqemImagePreviewWnd(QString emptyText, QWidget* parent = nullptr);

  // Set by the host, then RequestLayout; the host owns the image.
  QImage m_hDib;
  double m_dZoom = 1.0;

  void RequestLayout();
  // The zoomed image's size (the viewport's without an image) and where it is drawn.
  QSize ContentSize() const;
  QRect DestinationRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  QString m_emptyText;
};
