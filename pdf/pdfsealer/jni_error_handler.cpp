#include "pdf/pdfsealer/jni_error_handler.h"

#include "platform/os/text.h"

namespace qem::pdfsealer {

bool JavaFailed(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

jstring JavaString(JNIEnv* env, const std::string& text) {
  const std::u16string wide = platform::Utf8ToUtf16(text);
  jstring string = env->NewString(reinterpret_cast<const jchar*>(wide.data()), static_cast<jsize>(wide.size()));
  return JavaFailed(env) ? nullptr : string;
}

}  // namespace qem::pdfsealer

void CJniErrorHandler::ReportError(int code, const std::string& text) {
  using qem::pdfsealer::JavaFailed;
  if (!m_listener) return;
  jclass type = m_env->GetObjectClass(m_listener);
  if (JavaFailed(m_env) || !type) return;
  jmethodID signal = m_env->GetMethodID(type, "signalError", "(ILjava/lang/String;)V");
  if (JavaFailed(m_env) || !signal) {
    m_env->DeleteLocalRef(type);
    return;
  }
  jstring message = qem::pdfsealer::JavaString(m_env, text);
  m_env->CallVoidMethod(m_listener, signal, static_cast<jint>(code), message);
  static_cast<void>(JavaFailed(m_env));  // the listener's own exception ends with its call
  if (message) m_env->DeleteLocalRef(message);
  m_env->DeleteLocalRef(type);
}
