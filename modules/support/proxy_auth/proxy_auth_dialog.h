// CqemProxyAuthDialog: the module-wide proxy credentials (dialog 1000) and the credential
// function the socket and internet roads call when a proxy asks for authentication.
//
// One object per loaded module (CqemModuleProxyAuth), shared by all its jobs: once the user has
// confirmed the dialog, later requests take the held credentials without asking; a proxy that
// refuses them (kind 17) opens the dialog again; cancel forgets them. A web server's own 401
// (kinds 2 and 18) is never answered. The password is never logged or shown.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/os/types.h"

class CqemLanguageDlls;

class CqemProxyAuthDialog final {
 public:
  static constexpr int kTemplate = 1000;
  static constexpr std::size_t kMaxLength = 127;  // per entry
  static constexpr DWORD kKindProxy = 1;
  static constexpr DWORD kKindProxyRefused = 17;
  static constexpr int kNoCredentials = 0x10090000;
  // Language texts of the dialog.
  static constexpr unsigned kTextTooLong = 12311;
  static constexpr unsigned kTextPrompt = 10302;
  static constexpr unsigned kTextUserLabel = 10303;
  static constexpr unsigned kTextPasswordLabel = 10304;
  static constexpr unsigned kTextCaption = 10305;
  static constexpr unsigned kTextCancel = 102;

  // What the dialog shows (TextsFrom fills it).
  struct Texts {
    std::string caption, prompt, userLabel, passwordLabel, tooLong, cancel;
  };

  // Shows the dialog modally; true on OK with the entries (each checked by Accept before the
  // dialog closes). The default shows the Qt dialog on the process's GUI thread and answers
  // false when there is none.
  using Show = std::function<bool(const Texts& texts, std::string& user, std::string& password)>;

  CqemProxyAuthDialog();
  CqemProxyAuthDialog(const CqemProxyAuthDialog&) = delete;
  CqemProxyAuthDialog& operator=(const CqemProxyAuthDialog&) = delete;
  ~CqemProxyAuthDialog();

  // The credential callback: kinds other than 1 and 17 give 0x10090000; without held
  // credentials, or for kind 17, the dialog is shown (anything but OK forgets them and gives
  // 0x10090000); then the held user name and password go into the buffers (at most 127
  // characters and a NUL each) and the answer is 0.
  int Credentials(char* user, char* password, DWORD kind);

  // OK's check: false (the dialog stays open, the message shown) when either entry has 128
  // characters or more.
  static bool Accept(const std::string& user, const std::string& password);
  // The dialog's texts: language texts 12311, 10302 to 10305 and 102, each where the language modules
  // have it, else its German built in.
  Texts TextsFrom(CqemLanguageDlls* languages) const;

  void SetLanguages(CqemLanguageDlls* languages) noexcept { m_pLanguages = languages; }
  void SetShow(Show show) { m_show = std::move(show); }
  bool Holds() const;
  void Forget();

 private:
  mutable std::mutex m_lock;  // held credentials; the dialog itself runs outside it
  std::string m_user;
  std::string m_password;
  bool m_bHeld = false;
  CqemLanguageDlls* m_pLanguages = nullptr;
  Show m_show;
};

// The module's one dialog object (each module links its own copy of this library).
CqemProxyAuthDialog& CqemModuleProxyAuth();
// CqemModuleProxyAuth().Credentials as a credential function (modules/support/auth_callback.h);
// data is not used.
int CqemProxyAuthCredentials(char* user, char* password, DWORD kind, int data);

// The Qt dialog on the GUI thread (the default Show): object name "1000", edits "1020" (user)
// and "1022" (password, hidden), buttons "IDOK" and "IDCANCEL"; OK with an entry that Accept
// refuses shows the length message and stays open. false when the process has no GUI thread.
bool CqemShowProxyAuthDialog(const CqemProxyAuthDialog::Texts& texts, std::string& user,
                             std::string& password);
