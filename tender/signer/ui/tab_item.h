// One tab of the main window: its untranslated title and its page, a package view or a
// splitter with two.
#pragma once

#include <memory>

#include <QPointer>
#include <QString>

#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/lv_splitter.h"

class DokuListView;
class LVSplitter;
class QTabWidget;
class QTreeWidgetItem;
class QWidget;

// The page is deleted with the tab.
class TabItem {
 public:
  explicit TabItem(const QString& title) : m_title(title) {}
  ~TabItem();
  TabItem(const TabItem&) = delete;
  TabItem& operator=(const TabItem&) = delete;

  const QString& title() const { return m_title; }
  const QString& name() const { return m_title; }
  QWidget* page() const;
  // Makes the page in the parent (not yet added): an LVSplitter when split, else one view.
  QWidget* create(QWidget* parent, bool split);
  QWidget* createPage(QTabWidget* tabs, bool split);
  bool holds(const QWidget* widget) const;
  void resetSplitter();
  DokuListView* view() const { return m_view.data(); }
  DokuListView* secondView() const { return m_secondView.data(); }
  LVSplitter* splitter() const { return m_splitter.data(); }
  QTreeWidgetItem* selectedItem() const;
  // The page's label: four blanks, the text, four blanks; it stays so through language changes.
  void setLabel(QTabWidget* tabs, const QString& text);
  // The label of a source text in the DokuListView context, translated now and at every
  // language change.
  void setLabelSource(QTabWidget* tabs, const char* source);
  // Sets the page's label again (from the label set, else from the title in "tmrk") and
  // retranslates the views.
  void retranslate(QTabWidget* tabs) const;
  void translate(QTabWidget* tabs) const { retranslate(tabs); }
  static QString label(const QString& title);

 private:
  QString m_title;
  QString m_label;                      // set by setLabel, else empty
  const char* m_labelSource = nullptr;  // set by setLabelSource
  QPointer<LVSplitter> m_splitter;
  QPointer<DokuListView> m_view;
  QPointer<DokuListView> m_secondView;
};

using TabRef = std::shared_ptr<TabItem>;
