// CDlgPdfProp: the PDF properties sheet, a tab per page the sheet's builder gave (general,
// script, messages, images, comments, page texts, annotations, fonts), each shown by one of the
// six page classes: the general information, the scripts, a caption with a text, the image
// list, a chooser with a text, and a chooser with a two-column list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/suite/ctl/dialog.h"
#include "viewer/ui/pdf_properties.h"

class CDlgImageViewer;
class qemCSVViewer;
class CPDFViewDoc;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

class CPagePdfGeneral final : public QWidget {
 public:
  CPagePdfGeneral(const std::string& path, const std::string& date, const std::string& size, const std::string& text,
                  const std::function<std::string(UINT)>& texts, QWidget* parent = nullptr);
  QPlainTextEdit* Text() const noexcept { return m_text; }

 private:
  QPlainTextEdit* m_text = nullptr;  // 1043
};

class CPagePdfScript final : public QWidget {
 public:
  CPagePdfScript(std::vector<std::string> names, std::vector<std::string> scripts, QWidget* parent = nullptr);
  void OnSelChange();
  QComboBox* Combo() const noexcept { return m_combo; }
  QPlainTextEdit* Script() const noexcept { return m_script; }

 private:
  std::vector<std::string> m_names;    // combo entries
  std::vector<std::string> m_scripts;
  QComboBox* m_combo = nullptr;        // 1045
  QPlainTextEdit* m_script = nullptr;  // 1044
};

class CPagePdfAnyText final : public QWidget {
 public:
  CPagePdfAnyText(const std::string& caption, const std::string& body, QWidget* parent = nullptr);
  QPlainTextEdit* Body() const noexcept { return m_body; }

 private:
  QPlainTextEdit* m_body = nullptr;  // 1050
};

class CPagePdfImages final : public QWidget {
 public:
  // texts: the resource library's, for the image viewer.
  CPagePdfImages(CPDFViewDoc& reader, std::function<std::string(UINT)> texts, QWidget* parent = nullptr);
  QListWidget* List() const noexcept { return m_list; }
  QPushButton* ShowButton() const noexcept { return m_show; }
  // Button 1051: every listed image stored as a scratch file and shown in the image viewer
  // (its digest recorded as it was written); the files are deleted when the viewer closes.
  void OnShowImages();
  // Called with the viewer before it runs (tests drive it there); null: nothing.
  std::function<void(CDlgImageViewer&)> m_beforeViewer;

 private:
  CPDFViewDoc& m_reader;
  std::function<std::string(UINT)> m_texts;
  QListWidget* m_list = nullptr;  // 1005
  QPushButton* m_show = nullptr;  // 1051
};

class CPagePdfMultiText final : public QWidget {
 public:
  explicit CPagePdfMultiText(const qem::viewer::PdfPropertyPage& page, QWidget* parent = nullptr);
  // Shows the value of the entry whose name equals the combo text; the button is usable when
  // the entry has a table.
  void OnSelChange();
  // Button 1051: the entry's table in a scratch file, shown in the table viewer, then deleted.
  void OnShowTable();
  QComboBox* Combo() const noexcept { return m_combo; }
  QPlainTextEdit* Value() const noexcept { return m_value; }
  QPushButton* TableButton() const noexcept { return m_button; }
  // Called with the table viewer before it runs (tests drive it there); null: nothing.
  std::function<void(qemCSVViewer&)> m_beforeTable;

 private:
  qem::viewer::PdfPropertyPage m_page;
  QPushButton* m_button = nullptr;  // 1051
  int m_shown = -1;                 // the entry shown
  QComboBox* m_combo = nullptr;       // 1045
  QPlainTextEdit* m_value = nullptr;  // 1050
};

class CPagePdfTabbedText final : public QWidget {
 public:
  explicit CPagePdfTabbedText(const qem::viewer::PdfPropertyPage& page, QWidget* parent = nullptr);
  // Lists the items of the category whose name equals the combo text.
  void OnSelChange();
  QComboBox* Combo() const noexcept { return m_combo; }
  QTableWidget* Rows() const noexcept { return m_rows; }

 private:
  qem::viewer::PdfPropertyPage m_page;
  QComboBox* m_combo = nullptr;     // 1045
  QTableWidget* m_rows = nullptr;   // 1005
};

class CDlgPdfProp final : public CqemDialog {
 public:
  // The sheet of the reader's document at path; texts from the resource library.
  CDlgPdfProp(CPDFViewDoc& reader, const std::string& shownPath, const qem::viewer::PdfGeneralFacts& facts,
              std::function<std::string(UINT)> texts, QWidget* parent = nullptr);
  QTabWidget* Tabs() const noexcept { return m_tabs; }
  // The scripts of the reader: "n g obj" names and their texts, line ends as CR LF.
  static void CollectScripts(CPDFViewDoc& reader, std::vector<std::string>& names, std::vector<std::string>& scripts);

 private:
  QTabWidget* m_tabs = nullptr;
};
