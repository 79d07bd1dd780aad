// qemCSVViewer (dialog 171, "Varentek Quillbox Text Extraction"): a text-extraction table's
// runs drawn where they stand on their page, with the zoom list (106), the font box (112: the
// page's fonts, each checkable), "Larger" (114), "Smaller" (115), "X<->Y" (116), the page
// commands 102, 103, 104, 174, the page window (109) and the status bar (110). Title, font box,
// the two scale buttons and the page window's notes take the viewer's language texts (SetTexts).
// CTableViewerCall: a request to show one table file in it.
#pragma once

#include <functional>
#include <string>

#include "platform/suite/ctl/dialog.h"

class CqemCSV;
class QComboBox;
class qemComboBox;
class qemListBox;
class QStatusBar;
class QToolButton;
class qemCSVDraw;

class qemCSVViewer final : public CqemDialog {
 public:
  static constexpr UINT kTemplateId = 171;
  static constexpr UINT kIdLoaded = 101;
  static constexpr UINT kIdFirst = 102;
  static constexpr UINT kIdPrevious = 103;
  static constexpr UINT kIdNext = 104;
  static constexpr UINT kIdLast = 174;
  static constexpr UINT kIdZoom = 106;
  static constexpr UINT kIdFontsChanged = 107;
  static constexpr UINT kIdFontBox = 112;
  static constexpr UINT kIdLarger = 114;
  static constexpr UINT kIdSmaller = 115;
  static constexpr UINT kIdSwap = 116;
  // The viewer's language texts it shows.
  static constexpr UINT kTextTitle = 1480;
  static constexpr UINT kTextLarger = 1481;
  static constexpr UINT kTextSmaller = 1482;
  static constexpr UINT kTextFonts = 1208;
  static constexpr UINT kTextNoFile = 1550;
  static constexpr UINT kTextLoading = 1551;

  // The viewer's language texts for every table viewer of the process, given by the
  // application once it has loaded its resource library (the viewer opens inside the
  // properties sheet, which has no texts of its own to hand on). Empty: the built-in English.
  static void SetTexts(std::function<std::string(UINT)> loadText);
  // One of them (0: none), else the built-in text.
  static QString Text(UINT id, const char* builtIn);

  explicit qemCSVViewer(CqemCSV& model, QWidget* parent = nullptr);

  void SetFileName(const std::string& path) { m_path = path; }
  void SetStatusText(const std::string& text) { m_status = text; }
  // The commands of the table above.
  void OnCommand(UINT id);

  qemCSVDraw* View() const noexcept { return m_view; }
  QComboBox* ZoomList() const noexcept { return m_zoom; }
  // The font box's drop-down (the page's fonts, each checked at first).
  qemListBox* FontList() const noexcept;
  QToolButton* Button(UINT id) const;
  bool IsSwapped() const noexcept { return m_bSwap; }

 protected:
  bool OnInitDialog() override;
  void done(int result) override;

 private:
  void RefreshFonts();
  void ApplyCheckedFonts();

  CqemCSV& m_model;
  std::string m_path;
  std::string m_status;
  bool m_bSwap = false;
  qemCSVDraw* m_view = nullptr;
  QComboBox* m_zoom = nullptr;
  qemComboBox* m_fontBox = nullptr;
  QStatusBar* m_statusBar = nullptr;
};

class CTableViewerCall {
 public:
  virtual ~CTableViewerCall() = default;
  void SetFileName(const char* name) { m_fileName = name ? name : ""; }
  void SetStatusText(const std::string& text) { m_statusText = text; }
  // Shows the file in the table viewer on the process's model until it is closed.
  virtual void Run(QWidget* parent);
  // Called with the viewer before it runs (tests drive it there); null: nothing.
  std::function<void(qemCSVViewer&)> m_beforeRun;

 private:
  std::string m_fileName;
  std::string m_statusText;
};
