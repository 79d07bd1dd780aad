// CDlgDocStructure (dialog 138): the inner structure of a document that is no PDF. For a TIFF
// file the tags of its directories (all, text or unknown ones; the current page's directory or
// all of them, each tag once) and the areas of the file outside the TIFF structure; for another
// file the special characters the text analysis found. Selecting an entry shows its value, a
// dump of its first bytes or the places where the character occurs.
#pragma once

#include <functional>
#include <string>

#include "platform/suite/ctl/dialog.h"

class CTIFFfile;
class CTextContent;
class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;

class CDlgDocStructure final : public CqemDialog {
 public:
  static constexpr UINT kTemplate = 138;
  static constexpr UINT kTextDirectoryItem = 1010;
  static constexpr UINT kTextAreaItem = 1011;
  static constexpr UINT kTextAreaLabel = 1012;
  static constexpr UINT kTextSpecialItem = 1122;
  static constexpr UINT kTextTiffInfo = 1123;
  static constexpr UINT kTextTextInfo = 1124;
  static constexpr UINT kTextNoSpecials = 1220;
  static constexpr int kSeparatorLength = 77;
  // The conversions of a shown text.
  enum class Conversion { kNone, kOemToAnsi, kAnsiToOem };

  // One of tiff and text is given; the page is the current one (from 1).
  CDlgDocStructure(const CTIFFfile* tiff, const CTextContent* text, int currentPage,
                   std::function<std::string(UINT)> loadText, QWidget* parent = nullptr);

  // The controls, by their ids: 1007 list, 1013/1014 labels (a tag's name and its field type), 1015 value, 1006 information,
  // 1004/1005/1008 filter, 1011 all directories, 1012 each tag once, 1016 OEM to ANSI, 1017
  // ANSI to OEM, 1018 decimal, 1019 UTF-8.
  QListWidget* List() const noexcept { return m_list; }
  QLabel* Label() const noexcept { return m_label; }
  QLabel* SecondLabel() const noexcept { return m_second; }
  QPlainTextEdit* Value() const noexcept { return m_value; }
  QLabel* Information() const noexcept { return m_info; }
  QRadioButton* AllTags() const noexcept { return m_all; }
  QRadioButton* TextTags() const noexcept { return m_textTags; }
  QRadioButton* UnknownTags() const noexcept { return m_unknown; }
  QCheckBox* AllDirectories() const noexcept { return m_directories; }
  QCheckBox* EachTagOnce() const noexcept { return m_once; }
  QCheckBox* OemToAnsi() const noexcept { return m_oemToAnsi; }
  QCheckBox* AnsiToOem() const noexcept { return m_ansiToOem; }
  QCheckBox* Decimal() const noexcept { return m_decimal; }
  QCheckBox* Utf8() const noexcept { return m_utf8; }

  // Eight numbers a line (two hex digits, or three decimal ones), then the bytes as characters
  // (line ends as CR LF, control bytes as "."), converted as asked.
  static std::string Dump(const std::string& bytes, bool decimal, Conversion conversion);
  // UTF-8 to bytes: one byte below 0x100, else the code point's two low bytes (high first);
  // broken sequences give nothing.
  static std::string DecodeUtf8(const std::string& text);
  // CP850 and Windows-1252, byte by byte ("?" for a character the other lacks).
  static std::string Convert(const std::string& bytes, Conversion conversion);

 private:
  void FillList();
  void UpdateControls();
  void ShowSelected();
  std::string TagItemText(int directory, WORD tag) const;
  std::string Text(UINT id) const { return m_loadText ? m_loadText(id) : std::string(); }
  Conversion CurrentConversion() const;

  const CTIFFfile* m_tiff;
  const CTextContent* m_text;
  int m_nCurrentPage;
  std::function<std::string(UINT)> m_loadText;
  bool m_bNumbered = false;
  QListWidget* m_list = nullptr;
  QLabel* m_label = nullptr;
  QLabel* m_second = nullptr;
  QPlainTextEdit* m_value = nullptr;
  QLabel* m_info = nullptr;
  QLabel* m_filterLabel = nullptr;  // 1009
  QRadioButton* m_all = nullptr;
  QRadioButton* m_textTags = nullptr;
  QRadioButton* m_unknown = nullptr;
  QCheckBox* m_directories = nullptr;
  QCheckBox* m_once = nullptr;
  QCheckBox* m_oemToAnsi = nullptr;
  QCheckBox* m_ansiToOem = nullptr;
  QCheckBox* m_decimal = nullptr;
  QCheckBox* m_utf8 = nullptr;
};
