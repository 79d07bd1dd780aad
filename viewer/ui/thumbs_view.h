// CqemThumbsView: the tab "Dokument": a small image of every page of a TIFF or PDF document in one
// column, the current page framed and its number in red; a click on a thumbnail makes its page
// current. Thumbnails are rendered one at a time by a worker thread, and only those in view.
#pragma once

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class CQemTiffDoc;

class CqemThumbsView final : public QWidget {
 public:
  static constexpr int kThumbWidth = 90;
  static constexpr int kLeft = 50;
  static constexpr int kTop = 50;
  static constexpr int kPitch = 150;  // from one thumbnail's top to the next
  static constexpr int kThumbDpi = 8;

  CqemThumbsView(CQemTiffDoc& document, QWidget* parent);
  ~CqemThumbsView() override;

  // The document changed: thumbnails of another document are dropped.
  void OnUpdate();
  // Called when a click made a page current.
  void SetOnPageSelected(std::function<void(int)> selected) { m_onSelected = std::move(selected); }
  // Thumbnails rendered since the document changed.
  int RenderedCount() const noexcept { return m_rendered.load(); }
  bool IsRendering() const noexcept { return m_rendering.load(); }
  // The rectangle of page (from 1) in the widget.
  QRect ThumbRect(int page) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QSize sizeHint() const override;

 private:
  void StartRender(int page);
  void TakeThumb(int generation, int page, QImage image);

  CQemTiffDoc& m_document;
  std::function<void(int)> m_onSelected;
  std::map<int, QImage> m_thumbs;
  int m_thumbHeight = 120;
  std::atomic<int> m_rendered{0};
  std::atomic<bool> m_rendering{false};
  int m_generation = 0;
  std::thread m_worker;
};
