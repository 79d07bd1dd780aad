// CqemDetailsSelectDialog (template 501 "Details auswählen") for a preview: one row per entry of
// a preview list, the chosen entry's text below; the first entry is chosen when it opens.
#pragma once

#include <vector>

#include <QString>

#include "kernel/dialogs/caption_dialog.h"

class CqemButton;
class CqemTextEdit;
class QListWidget;

class CqemDetailsSelectDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 501;

  CqemDetailsSelectDialog(QWidget* parent, HWND parentWindow = nullptr);

  // Set by the caller before DoModal: the title's caption (empty: "Varentek Quillbox") and the
  // entries' texts.
  QString m_caption;
  std::vector<QString> m_entries;

  bool OnInitDialog() override;

  QListWidget* List() const noexcept { return m_list; }
  CqemTextEdit* Text() const noexcept { return m_text; }

 private:
  QListWidget* m_list;   // 242
  CqemTextEdit* m_text;  // 243
  CqemButton* m_close;   // IDCANCEL
};
