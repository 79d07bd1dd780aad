// CqemCaptionDialog: the base of the kernel's modal dialogs: branded caption, text protection,
// repainting the windows below, a platform window handle for the tray.
#pragma once

#include <memory>

#include <QDialog>
#include <QIcon>

#include "platform/ui/ui_types.h"

class CqemBranding;
class CqemDialogWindow;
class CqemRedrawChain;
class CSingleLineCaption;

// IDOK and IDCANCEL, as DoModal answers.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

class CqemCaptionDialog : public QDialog {
 public:
  // templateId names the dialog (object name "dialog<id>"); parent is an in-process widget
  // (may be null), parentWindow the caller's window (may be of another process, or 0): the
  // redraw entry holds it, or the chain head's window for 0.
  CqemCaptionDialog(int templateId, QWidget* parent, HWND parentWindow = nullptr);
  ~CqemCaptionDialog() override;

  // OnInitDialog once, then the modal loop unless the dialog was ended during it: IDOK or
  // IDCANCEL (also when OnInitDialog fails).
  virtual int DoModal();
  // Ends the dialog with the code (the modal loop's answer, or DoModal's when still in
  // OnInitDialog).
  void EndDialog(int code);

  // The caption, colours, tray and foreground handling; false ends DoModal with IDCANCEL.
  virtual bool OnInitDialog();
  // Repaints the redraw entry's windows (the dialog moved).
  virtual void Redraw();

  // The help request (F1): the help library's qemHelp with the dialog's window, a help record
  // whose context id is contextId, or HelpContext() when that is 0, and the language code of
  // option 2. qemHelp's answer; 0 when the library or its function is missing.
  int OnHelp(DWORD contextId = 0);
  // The fixed help topic of a dialog (its template number where it has one); 0: none.
  virtual DWORD HelpContext() const { return 0; }

  // Refused (false) outside a text-enabler scope, as WM_SETTEXT from elsewhere is.
  bool SetWindowText(const QString& title);

  int TemplateId() const noexcept { return m_nTemplate; }
  HWND ParentWindow() const noexcept { return m_hParent; }
  // The platform window of the dialog (SetForegroundWindow raises it).
  HWND WindowHandle() const noexcept;
  CqemBranding* Branding() const noexcept { return m_pBranding; }
  CSingleLineCaption* Caption() const noexcept { return m_caption; }

  // The branding's icon (design value 101), else the kernel's own.
  static QIcon BrandingIcon(const CqemBranding* branding);

  // Called with each caption dialog's window when it initialises: the kernel's tray brings
  // that window to the front on a click. Null: nobody is told.
  using WindowNotice = void (*)(HWND);
  static void SetWindowNotice(WindowNotice notice) noexcept;

  void done(int code) override;
  void accept() override { done(kDialogOk); }
  void reject() override { done(kDialogCancel); }

 protected:
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int m_nTemplate;
  HWND m_hParent;
  CqemBranding* m_pBranding;
  std::unique_ptr<CqemRedrawChain> m_redraw;
  std::unique_ptr<CqemDialogWindow> m_window;
  CSingleLineCaption* m_caption = nullptr;
  bool m_bInitialised = false;
  bool m_bInModal = false;
  int m_nEarlyEnd = 0;  // EndDialog's code before the modal loop ran
};
