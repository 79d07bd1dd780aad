// CQemPageScroller: the scroll area around the page view in the frame's right pane: scroll bars,
// the wheel and the keys (arrows, PgUp, PgDn, Home, End) move over a page larger than the pane;
// PgDn or the wheel at a page's end turns to the next page's top, PgUp or the wheel at its top
// to the previous page's end.
#pragma once

#include <QScrollArea>

#include <functional>

class CQemTiffView;

class CQemPageScroller final : public QScrollArea {
 public:
  CQemPageScroller(CQemTiffView* view, QWidget* parent);

  // Sizes the page view to its content for the pane's size (at least the pane).
  void Relayout();
  // Runs a page command (previous, next page) as the frame does; true when the page changed.
  void SetOnPageCommand(std::function<bool(unsigned)> command) { m_onPageCommand = std::move(command); }
  // Called after every change of the vertical position or of the content's size.
  void SetOnScrolled(std::function<void()> scrolled) { m_onScrolled = std::move(scrolled); }
  // The part in view in percent of the content's height: its top and its extent (100 when the
  // content is smaller than the pane).
  void VisiblePart(int& top, int& extent) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // At an end of the page in the direction: turn the page; true when it turned.
  bool TurnPage(bool forward);

  CQemTiffView* m_view;
  std::function<bool(unsigned)> m_onPageCommand;
  std::function<void()> m_onScrolled;
  bool m_bInRelayout = false;
};
