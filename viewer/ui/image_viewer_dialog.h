// CDlgImageViewer (dialog 178): a series of image files one at a time, with first, previous,
// next and last, the zoom box and the black-and-white, grey and unprocessed views. Each file
// comes with the SHA-256 digest recorded when it was written and is shown only while its
// contents still match it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "platform/suite/ctl/dialog.h"

class QLabel;
class CqemImagePreviewWnd;
class CqemZoomBar;

class CDlgImageViewer final : public CqemDialog {
 public:
  static constexpr UINT kTemplateId = 178;
  static constexpr UINT kTextImageOf = 1219;  // "%1" of "%2"
  static constexpr UINT kTextNoImage = 1247;
  static constexpr double kMinimumZoom = 0.1;
  static constexpr double kMaximumZoom = 10.0;

  // The black-and-white view's threshold chooser: true when a value was chosen into threshold.
  using ThresholdChooser = std::function<bool(QWidget* parent, int& threshold)>;

  explicit CDlgImageViewer(std::function<std::string(UINT)> texts, QWidget* parent = nullptr);

  // False and nothing added for an empty path or name.
  bool AddImage(const std::string& path, const std::string& name, const std::string& digest);
  // The digest text the opener records and the viewer compares: SHA-256, upper-case hex; empty
  // when the file cannot be read.
  static std::string FileDigestText(const std::string& path);
  // The zoom factor of a zoom box text: its leading number / 100, clamped to 0.1..10.
  static double ZoomOfText(const std::string& text);

  void OnFirst();
  void OnPrevious();
  void OnNext();
  void OnLast();
  void OnZoomChosen();
  // Return on a typed zoom text applies it; leaving the box puts back the zoom shown.
  void OnZoomTyped();
  void OnZoomLeft();
  void OnBlackWhite();
  void OnGrey();
  void OnUnprocessed();
  void SetThresholdChooser(ThresholdChooser chooser) { m_chooser = std::move(chooser); }

  int CurrentIndex() const noexcept { return m_current; }
  int ImageCount() const noexcept { return static_cast<int>(m_paths.size()); }
  QLabel* Caption() const noexcept { return m_caption; }
  CqemZoomBar* ZoomBar() const noexcept { return m_bar; }
  CqemImagePreviewWnd* Preview() const noexcept { return m_preview; }
  int Threshold(int index) const;

 protected:
  bool OnInitDialog() override;

 private:
  struct ImageRecord {
    int index = 0;
    std::string path;
    std::string label;
    QImage loaded;
    QImage derived;
    double zoom = 1.0;
    int threshold = 0;
  };

  bool DigestMatches(int index) const;
  void ShowCurrent();
  void Navigate(int index);
  void ApplyZoomText();
  void WriteZoomText();
  ImageRecord* Current();

  std::function<std::string(UINT)> m_texts;
  ThresholdChooser m_chooser;
  std::vector<std::string> m_names;
  std::vector<std::string> m_paths;
  std::vector<std::string> m_digests;
  std::vector<ImageRecord> m_records;
  std::string m_zoomText;
  int m_shown = -1;
  int m_current = -1;
  CqemZoomBar* m_bar = nullptr;
  CqemImagePreviewWnd* m_preview = nullptr;
  QLabel* m_caption = nullptr;  // 1060
};
