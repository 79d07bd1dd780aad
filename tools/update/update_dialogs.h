// The Qt windows of qemUpdTool: main dialog, progress dialog, information dialog. Control ids
// are object names ("1000" welcome text, "1002" start button, "1003" status, "1004" progress,
// "1005" information text).
#pragma once

#include <functional>
#include <memory>

#include "tools/update/update_app.h"

class QApplication;

class CqemUpdQtWindows final : public CqemUpdWindows {
 public:
  // The application object is made on the first window, so a silent run that shows none needs
  // no display.
  CqemUpdQtWindows(int& argc, char** argv);
  ~CqemUpdQtWindows() override;

  bool RunProgress(CqemUpdWorker& worker, bool english) override;
  void ShowInformation(const std::string& caption, const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  // The main dialog until it closes; its start button runs app.RunUpdate(false, *this).
  void RunMainDialog(CqemUpdToolApp& app);

 private:
  void EnsureApplication();

  int& m_argc;
  char** m_argv;
  std::unique_ptr<QApplication> m_application;
};
