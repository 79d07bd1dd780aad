// qemCSVDraw: the table viewer's page window. Open loads a text-extraction table on a worker
// thread (a progress text polled every 100 ms meanwhile) and then shows one page at one of
// seven zoom levels, scrolled when it is larger than the window. Closing stops the loader at
// its next line and joins it; it is never killed.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

class CqemCSV;

class qemCSVDraw final : public QAbstractScrollArea {
 public:
  static constexpr std::array<int, 7> kZoomPercent = {25, 50, 75, 100, 200, 500, 1000};
  static constexpr int kDefaultZoomIndex = 3;
  static constexpr int kPollMs = 100;
  static constexpr int kLineStep = 8;

  // model: the table (the process's one by default); loaded: called once a load completed.
  explicit qemCSVDraw(CqemCSV& model, std::function<void()> loaded = {}, QWidget* parent = nullptr);
  ~qemCSVDraw() override;
  qemCSVDraw(const qemCSVDraw&) = delete;
  qemCSVDraw& operator=(const qemCSVDraw&) = delete;

  bool Open(const std::string& path);
  // Stops a running load (joined), drops the pages; the window says no file is loaded.
  void Close();
  // Index 0 to 6 of kZoomPercent; others are ignored.
  void SetZoom(int index);
  // Page commands act once the load has ended.
  void FirstPage();
  void PreviousPage();
  void NextPage();
  void LastPage();
  // Lays the pages out again (after a load or a scale step); page 1 is shown.
  void Relayout();

  bool IsLoaded() const noexcept { return m_nLoaded; }
  bool IsLoading() const noexcept { return m_loader.joinable(); }
  int CurrentPage() const noexcept { return m_nCurPage; }
  int ZoomIndex() const noexcept { return m_nZoomIndex; }
  QSize PageSize() const noexcept { return {m_nWidth, m_nHeight}; }
  // The current page as drawn at the current zoom (empty without a page).
  QImage PageImage() const;
  // What the window says in place of a page, in the viewer's language: the load's progress, or
  // that no file is loaded; empty while it shows a page.
  QString Note() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void OnTimer();
  void StopLoader();
  void UpdateScrollBars();

  CqemCSV& m_model;
  std::function<void()> m_loaded;
  std::thread m_loader;
  std::atomic<bool> m_stop = false;
  std::atomic<bool> m_loaderEnded = false;
  QTimer m_timer;
  std::string m_path;
  bool m_nLoaded = false;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nCurPage = 0;
  int m_nZoomIndex = kDefaultZoomIndex;
  float m_fZoom = 1.0f;
};
