// CqemTextViewS: the report text view on the tab "Unterschrift(en)": draws the report's mark-up
// ("<B>" bold, "<U>" underline, "<I:n>" icon n, "<A:id>" ... "<A>" a link) and hands a clicked
// link's id to its owner.
#pragma once

#include <QTextBrowser>

#include <functional>
#include <string>

class CqemTextViewS final : public QTextBrowser {
 public:
  explicit CqemTextViewS(QWidget* parent = nullptr);

  // The marked-up text; an empty text shows emptyText.
  void SetText(const std::string& text);
  const std::string& GetText() const noexcept { return m_text; }
  void SetEmptyText(std::string text) { m_empty = std::move(text); }
  void SetOnLink(std::function<void(int)> onLink) { m_onLink = std::move(onLink); }
  // The mark-up as HTML (links as "qem:<id>", icons as images "qemicon:<bitmap id>"; bold,
  // underline and links end at each line's end).
  static QString ToHtml(const std::string& text);

 private:
  std::string m_text;
  std::string m_empty;
  std::function<void(int)> m_onLink;
  bool m_bIconsLoaded = false;
  static constexpr const char* kIconScheme = "qemicon:";
};
