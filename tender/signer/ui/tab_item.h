// One tab of the main window: its untranslated title and its page.
#pragma once

#include <memory>

#include <QPointer>
#include <QString>

class QTabWidget;
class QWidget;

// The page is a splitter with two package views (split) or a single view; it is deleted with
// the tab. The package views themselves come with the package tree.
class TabItem {
 public:
  explicit TabItem(const QString& title) : m_title(title) {}
  ~TabItem();
  TabItem(const TabItem&) = delete;
  TabItem& operator=(const TabItem&) = delete;

  const QString& title() const { return m_title; }
  QWidget* page() const { return m_page.data(); }
  // Makes the page in the tab widget (not yet added).
  QWidget* createPage(QTabWidget* tabs, bool split);
  // Sets the page's label again from the title: four blanks, the title in "tmrk", four blanks.
  void retranslate(QTabWidget* tabs) const;
  static QString label(const QString& title);

 private:
  QString m_title;
  QPointer<QWidget> m_page;
};

using TabRef = std::shared_ptr<TabItem>;
