// The control library's property sheet: pages on a QTabWidget under the caption strip, with an
// OK button (object name "IDOK") that closes it.
#pragma once

#include <QDialog>
#include <QString>

#include "platform/os/export.h"

class QTabWidget;
class CSingleLineCaption;

class QEM_PLATFORM_API CqemPropertySheet : public QDialog {
 public:
  CqemPropertySheet(const QString& title, QWidget* parent);
  ~CqemPropertySheet() override;

  // The sheet owns the page. The index of the page.
  int AddPage(QWidget* page, const QString& tabText);
  int PageCount() const;
  QWidget* Page(int index) const;
  QTabWidget* Tabs() const noexcept { return m_tabs; }
  // Both refused (false) outside a text-enabler scope.
  bool SetTitle(const QString& title);
  bool SetPageText(int index, const QString& text);
  QString PageText(int index) const;
  CSingleLineCaption* Caption() const noexcept { return m_caption; }

  // Runs OnInitSheet once, then the sheet modally: IDOK (1) or IDCANCEL (2).
  int DoModal();

 protected:
  // Called once before the sheet is first shown (after its pages exist).
  virtual void OnInitSheet() {}
  void showEvent(QShowEvent* event) override;

 private:
  void InitOnce();
  QTabWidget* m_tabs = nullptr;
  CSingleLineCaption* m_caption = nullptr;
  bool m_initialised = false;
};
