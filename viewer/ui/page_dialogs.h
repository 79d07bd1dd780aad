// CDlgZoom (dialog 130): a zoom factor in percent and the reference resolution; CDlgGotoPage
// (dialog 166): a page number from 1 to the page count; CDlgThreshold (dialog 152): the threshold
// of the black-and-white view.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "platform/suite/ctl/dialog.h"

class QComboBox;
class QLabel;
class QSlider;
class QPushButton;
class QRadioButton;

class CDlgZoom final : public CqemDialog {
 public:
  static constexpr int kMinimumZoom = 1;
  static constexpr int kMaximumZoom = 2000;

  // text(number) gives the resource library's texts.
  explicit CDlgZoom(const std::function<std::string(unsigned)>& text, QWidget* parent = nullptr);

  int m_nZoom = 100;
  int m_nResolution = 96;

  // The combo text as OK reads it: atoi, clamped to 1..2000 ("150 %" gives 150).
  static int ZoomOfText(const QString& text);
  // While the text is edited: a value outside 1..2000 is written back clamped.
  void OnEditChange();
  // Button 1002: the resolution part shows and can be chosen.
  void OnExpand();
  void OnOK();
  QComboBox* Combo() const noexcept { return m_combo; }
  QRadioButton* Radio96() const noexcept { return m_radio96; }
  QRadioButton* Radio200() const noexcept { return m_radio200; }
  QPushButton* ExpandButton() const noexcept { return m_expand; }

 protected:
  bool OnInitDialog() override;

 private:
  QComboBox* m_combo = nullptr;    // 1001
  QPushButton* m_expand = nullptr;  // 1002
  QRadioButton* m_radio96 = nullptr;   // 1004
  QRadioButton* m_radio200 = nullptr;  // 1005
  QWidget* m_resolutionPart = nullptr;
};

class CDlgGotoPage final : public CqemDialog {
 public:
  explicit CDlgGotoPage(const std::function<std::string(unsigned)>& text, QWidget* parent = nullptr);

  int m_nPageCount = 0;
  int m_nCurrentPage = 0;  // in and out (1-based; 0 when nothing was chosen)

  void OnOK();
  QComboBox* Combo() const noexcept { return m_combo; }

 protected:
  bool OnInitDialog() override;

 private:
  QComboBox* m_combo = nullptr;  // 1048
};

// CDlgThreshold (dialog 152): the black-and-white threshold, -126 to 127 on a slider.
class CDlgThreshold final : public CqemDialog {
 public:
  static constexpr int kMinimum = -126;
  static constexpr int kMaximum = 127;

  // label: the slider's name (the viewer's text 1299), shown with the value it stands at.
  explicit CDlgThreshold(QWidget* parent = nullptr, const QString& label = {});

  int m_nThreshold = 0;  // in and out

  void OnOK();
  QSlider* Slider() const noexcept { return m_slider; }

 protected:
  bool OnInitDialog() override;

 private:
  QSlider* m_slider = nullptr;  // 1025
  QLabel* m_label = nullptr;    // 1024: the name and the value
};
