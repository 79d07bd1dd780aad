// CJniErrorHandler: the batch signer's listener that forwards each report to the Java listener
// object's signalError(int, String); a pending Java exception is cleared after each call, so
// the native goes on with a clean environment.
#pragma once

#include <jni.h>

#include <string>

#include "pdf/pdfsealer/batch_sign.h"

class CJniErrorHandler final : public CqemPdfBatchSign::ErrorHandler {
 public:
  CJniErrorHandler(JNIEnv* env, jobject listener) : m_env(env), m_listener(listener) {}
  void ReportError(int code, const std::string& text) override;

 private:
  JNIEnv* m_env;
  jobject m_listener;
};

namespace qem::pdfsealer {

// True (and the exception cleared) when a Java exception is pending.
bool JavaFailed(JNIEnv* env);
// The Java string of a module text (null for a failure).
jstring JavaString(JNIEnv* env, const std::string& text);

}  // namespace qem::pdfsealer
