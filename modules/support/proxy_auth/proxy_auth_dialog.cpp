// CqemProxyAuthDialog: held credentials and the credential callback.
#include "modules/support/proxy_auth/proxy_auth_dialog.h"

#include <algorithm>
#include <cstring>

#include "core/base/byte_string.h"
#include "core/config/language_dlls.h"
#include "core/base/result_codes.h"

namespace {

void CopyEntry(const std::string& text, char* buffer) {
  const std::size_t n = std::min(text.size(), CqemProxyAuthDialog::kMaxLength);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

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
  Texts texts;
  if (!languages) return texts;
  const auto take = [&](unsigned number, std::string& field) {
    CqemString text;
    if (CqemSucceeded(languages->FindText(number, text)) && !text.IsEmpty())
      field.assign(text.GetText(), text.GetLength());
  };
  take(kTextPrompt, texts.prompt);
  take(kTextUserLabel, texts.userLabel);
  take(kTextPasswordLabel, texts.passwordLabel);
  take(kTextCaption, texts.caption);
  take(kTextTooLong, texts.tooLong);
  return texts;
}

int CqemProxyAuthDialog::Credentials(char* user, char* password, DWORD kind) {
  if (!user || !password || (kind != kKindProxy && kind != kKindProxyRefused))
    return kNoCredentials;
  if (!Holds() || kind == kKindProxyRefused) {
    std::string typedUser, typedPassword;
    const bool confirmed = m_show && m_show(TextsFrom(m_pLanguages), typedUser, typedPassword);
    const std::lock_guard guard(m_lock);
    if (!confirmed) {
      Wipe(m_password);
      m_user.clear();
      m_bHeld = false;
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
  static CqemProxyAuthDialog dialog;
  return dialog;
}

int CqemProxyAuthCredentials(char* user, char* password, DWORD kind, int /*data*/) {
  return CqemModuleProxyAuth().Credentials(user, password, kind);
}
