// CqemThumbsView: the tab "Dokument": a small image of every page of a TIFF or PDF document in one
// column, the current page framed and its number in red; a click on a thumbnail makes its page
// current. Thumbnails are rendered one at a time by a worker thread, and only those in view. A
// text document shows one miniature of its whole text with a marker of the part in view. Above
// them a header: the banner, a warning sign when the document has warnings, a close box that
// hides the header, and an icon when the document is signed.
#pragma once

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CQemTiffDoc;

class CqemThumbsView final : public QWidget {
 public:
  static constexpr int kThumbWidth = 90;
  static constexpr int kLeft = 50;
  static constexpr int kTop = 50;
  static constexpr int kPitch = 150;  // from one thumbnail's top to the next
  static constexpr int kThumbDpi = 8;
  // The header's images and the command that shows or hides it.
  static constexpr unsigned kBannerBitmap = 139;
  static constexpr unsigned kSignedIcon = 140;
  static constexpr unsigned kWarningBitmap = 177;
  static constexpr unsigned kCmdToggleHeader = 32789;
  static constexpr unsigned kTextMiniatureTooLarge = 1110;
  static constexpr int kMaxImageHeight = 32767;

  CqemThumbsView(CQemTiffDoc& document, QWidget* parent);
  ~CqemThumbsView() override;

  // The document changed: thumbnails of another document are dropped.
  void OnUpdate();
  // Called when a click made a page current.
  void SetOnPageSelected(std::function<void(int)> selected) { m_onSelected = std::move(selected); }
  // Thumbnails rendered since the document changed.
  int RenderedCount() const noexcept { return m_rendered.load(); }
  bool IsRendering() const noexcept { return m_rendering.load(); }
  // The rectangle of page (from 1) in the widget (below the header).
  QRect ThumbRect(int page) const;

  // The header: shown or hidden (command 32789, the close box); its height, 0 when hidden or
  // without a banner.
  void ToggleHeader();
  bool IsHeaderShown() const noexcept { return m_bShowHeader; }
  int HeaderHeight() const;
  QRect CloseBox() const;
  // Asked to widen the left pane when the warning sign is shown.
  void SetEnsureWidth(std::function<void(int)> ensure) { m_ensureWidth = std::move(ensure); }
  // The resource library's texts (the miniature's failure message).
  void SetLoadText(std::function<std::string(unsigned)> load) { m_loadText = std::move(load); }
  // The part of a text document the page view shows, in percent of its height (top, extent).
  void SetTextPosition(int top, int visible);

  // The miniature of a text: one-point lines (strokes as long as each line when a line is
  // lower than 5 pixels), at most 32767 high; null when it cannot be made.
  static QImage TextMiniature(const std::vector<std::string>& lines);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  QSize sizeHint() const override;

 private:
  void StartRender(int page);
  void TakeThumb(int generation, int page, QImage image);
  void LoadHeaderImages();
  void DrawHeader(QPainter& painter);
  void DrawCloseBox(QPainter& painter, bool pushed);
  void DrawTextThumb(QPainter& painter);

  CQemTiffDoc& m_document;
  std::function<void(int)> m_onSelected;
  std::map<int, QImage> m_thumbs;
  int m_thumbHeight = 120;
  std::atomic<int> m_rendered{0};
  std::atomic<bool> m_rendering{false};
  int m_generation = 0;
  std::thread m_worker;
  std::function<void(int)> m_ensureWidth;
  std::function<std::string(unsigned)> m_loadText;
  bool m_bHeaderImagesLoaded = false;
  QImage m_hBanner;
  QImage m_hWarning;
  QImage m_hSignedIcon;
  bool m_bShowHeader = true;
  bool m_bClosePressed = false;
  bool m_bCloseDrawnPushed = false;
  QImage m_textThumb;  // the text's miniature, 90 wide
  bool m_bTextThumbTried = false;
  int m_nTextTop = 0;
  int m_nTextVisible = 100;
};
