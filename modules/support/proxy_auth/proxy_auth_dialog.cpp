// CqemProxyAuthDialog: held credentials and the credential callback.
#include "modules/support/proxy_auth/proxy_auth_dialog.h"

#include <algorithm>
#include <cstring>

#include "core/base/byte_string.h"
#include "core/config/language_dlls.h"
#include "core/base/result_codes.h"

namespace {

// The buffer must have room for kMaxLength + 1 = 128 bytes, since the NUL goes behind up to 127
// copied ones.
void CopyEntry(const std::string& text, char* buffer) {
  const std::size_t n = std::min(text.size(), CqemProxyAuthDialog::kMaxLength);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// clear() alone sets the length to zero and leaves the characters in the storage, so they are
// overwritten first.
void Wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

}  // namespace

CqemProxyAuthDialog::CqemProxyAuthDialog() : m_show(&CqemShowProxyAuthDialog) {}

CqemProxyAuthDialog::~CqemProxyAuthDialog() { Forget(); }

bool CqemProxyAuthDialog::Accept(const std::string& user, const std::string& password) {
  return user.size() <= kMaxLength && password.size() <= kMaxLength;
}

CqemProxyAuthDialog::Texts CqemProxyAuthDialog::TextsFrom(CqemLanguageDlls* languages) const {
  // deuSEMk's German, built in for where the language modules lack a text.
  static constexpr struct {
    unsigned number;
    const char* builtIn;
    // The pointer to member lets one loop fill every field of Texts.
    std::string Texts::*field;
  } kTexts[] = {
      {kTextCaption, "Proxy-Authentifikation", &Texts::caption},
      {kTextPrompt,
       "Bitte geben Sie Ihren Benutzernamen und das zugehörige Passwort für den Proxy-Server ein.",
       &Texts::prompt},
      {kTextUserLabel, "Benutzername", &Texts::userLabel},
      {kTextPasswordLabel, "Passwort", &Texts::passwordLabel},
      {kTextTooLong,
       "Der Benutzername bzw. das Passwort ist zu lang.\nErlaubt sind maximal jeweils 127 Zeichen.",
       &Texts::tooLong},
      {kTextCancel, "Abbrechen", &Texts::cancel},
  };
  Texts texts;
  for (const auto& entry : kTexts) {
    CqemString text;
    // Each text falls back on its own, and a text that is found but empty counts as missing.
    // Without language modules all of them are the built-in ones.
    if (languages && CqemSucceeded(languages->FindText(entry.number, text)) && !text.IsEmpty())
      texts.*entry.field = std::string(text.GetText(), text.GetLength());
    else
      texts.*entry.field = entry.builtIn;
  }
  return texts;
}

int CqemProxyAuthDialog::Credentials(char* user, char* password, DWORD kind) {
  // Refused kinds and null buffers return before the dialog is shown and before anything is
  // written to the buffers.
  if (!user || !password || (kind != kKindProxy && kind != kKindProxyRefused))
    return kNoCredentials;
  // Holds takes the lock and releases it again, so other threads can use the object while the
  // dialog is open.
  if (!Holds() || kind == kKindProxyRefused) {
    std::string typedUser, typedPassword;
    // An empty Show counts as a cancelled dialog; calling it would throw.
    const bool confirmed = m_show && m_show(TextsFrom(m_pLanguages), typedUser, typedPassword);
    // This guard ends with the block, which matters because m_lock is not recursive and is taken
    // again below.
    const std::lock_guard guard(m_lock);
    if (!confirmed) {
      Wipe(m_password);
      m_user.clear();
      m_bHeld = false;
      // A Show may fill in the entries and still answer false, so the typed password is cleared as
      // well.
      Wipe(typedPassword);
      return kNoCredentials;
    }
    m_user = std::move(typedUser);
    Wipe(m_password);
    m_password = std::move(typedPassword);
    m_bHeld = true;
  }
  const std::lock_guard guard(m_lock);
  CopyEntry(m_user, user);
  CopyEntry(m_password, password);
  return 0;
}

bool CqemProxyAuthDialog::Holds() const {
  const std::lock_guard guard(m_lock);
  return m_bHeld;
}

void CqemProxyAuthDialog::Forget() {
  const std::lock_guard guard(m_lock);
  Wipe(m_password);
  m_user.clear();
  m_bHeld = false;
}

CqemProxyAuthDialog& CqemModuleProxyAuth() {
  // Built on the first call, which C++ makes safe against two threads arriving together.
  static CqemProxyAuthDialog dialog;
  return dialog;
}

int CqemProxyAuthCredentials(char* user, char* password, DWORD kind, int /*data*/) {
  return CqemModuleProxyAuth().Credentials(user, password, kind);
}
