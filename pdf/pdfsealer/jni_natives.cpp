// The natives of the Java class qem.batch.core.NativeInterface: each Java object owns one batch
// signer, whose handle-table token its long field _handle keeps. Every JNI call is checked for
// a pending exception, after which the native answers its failure value; no native lets a C++
// exception out.
#include <jni.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/pdfsealer/jni_error_handler.h"
#include "platform/automation/apartment.h"
#include "platform/os/handles.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace {

using qem::pdfsealer::JavaFailed;
using qem::pdfsealer::JavaString;

constexpr jint kNativeVersion = 100;
constexpr DWORD kOptionLanguage = 2;

// A batch signer in the handle table: the token is what Java keeps.
class BatchHandle final : public platform::HandleObject {
 public:
  CqemPdfBatchSign batch;
};

// A native's failure in flight: the value it answers.
struct JavaError {};

void Check(JNIEnv* env) {
  if (JavaFailed(env)) throw JavaError{};
}

// The receiver's batch signer: the one its _handle names, else a new one stored there. A class
// without the field gets a signer of its own for this call only (held by scratch).
CqemPdfBatchSign& BatchOf(JNIEnv* env, jobject self, std::unique_ptr<BatchHandle>& scratch, bool create = true) {
  jclass type = env->GetObjectClass(self);
  Check(env);
  jfieldID field = env->GetFieldID(type, "_handle", "J");  // searches the superclasses too
  env->DeleteLocalRef(type);
  if (JavaFailed(env) || !field) {
    scratch = std::make_unique<BatchHandle>();
    return scratch->batch;
  }
  const jlong token = env->GetLongField(self, field);
  Check(env);
  if (auto found = platform::HandleGet<BatchHandle>(static_cast<DWORD>(token & 0xFFFFFFFF))) return found->batch;
  if (!create) throw JavaError{};
  auto handle = std::make_shared<BatchHandle>();
  CqemPdfBatchSign& batch = handle->batch;
  const DWORD newToken = platform::HandleInsert(handle);
  env->SetLongField(self, field, static_cast<jlong>(static_cast<jint>(newToken)));
  Check(env);
  return batch;  // the table keeps it for the life of the process
}

std::string Utf8(JNIEnv* env, jstring text, bool* isNull = nullptr) {
  if (isNull) *isNull = text == nullptr;
  if (!text) return {};
  const jsize length = env->GetStringLength(text);
  Check(env);
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(wide.data()));
  Check(env);
  return platform::Utf16ToUtf8(wide);
}

// The names of a String[] up to its first null element.
std::vector<std::string> Names(JNIEnv* env, jobjectArray array) {
  std::vector<std::string> names;
  if (!array) return names;
  const jsize count = env->GetArrayLength(array);
  Check(env);
  for (jsize i = 0; i < count; ++i) {
    auto* element = static_cast<jstring>(env->GetObjectArrayElement(array, i));
    Check(env);
    if (!element) break;
    names.push_back(Utf8(env, element));
    env->DeleteLocalRef(element);
  }
  return names;
}

std::vector<const char*> Pointers(const std::vector<std::string>& names) {
  std::vector<const char*> pointers;
  for (const std::string& name : names) pointers.push_back(name.c_str());
  pointers.push_back(nullptr);
  return pointers;
}

// COM for the calling Java thread, as every native starts.
void EnterCom() { static_cast<void>(CoInitialize(nullptr)); }

// The default value of a key below HKEY_CLASSES_ROOT; empty when there is none.
std::string ClassesDefault(const std::string& key) {
  LONG size = 0;
  if (key.empty() || RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, &size) != ERROR_SUCCESS || size <= 1)
    return {};
  std::vector<char> value(static_cast<std::size_t>(size) + 1, '\0');
  if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value.data(), &size) != ERROR_SUCCESS) return {};
  return value.data();
}

template <class T, class F>
T Native(const char* where, T failure, F&& body) noexcept {
  try {
    return body();
  } catch (const JavaError&) {
    return failure;
  } catch (...) {
    return qem::Caught(where, failure);
  }
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_qem_batch_core_NativeInterface_initialize(JNIEnv* env, jobject, jint version) {
  return Native(__func__, jint{-1}, [&]() -> jint {
    EnterCom();
    if (version == kNativeVersion) return kNativeVersion;
    char message[128];
    std::snprintf(message, sizeof message, "qemPDF JNI version mismatch, Java class: %d, DLL: %d",
                  static_cast<int>(version), static_cast<int>(kNativeVersion));
    jclass exception = env->FindClass("java/lang/Exception");
    if (JavaFailed(env) || !exception) return 0;
    env->ThrowNew(exception, message);  // left pending for the Java caller
    return 0;
  });
}

JNIEXPORT jstring JNICALL Java_qem_batch_core_NativeInterface_getLanguageSettings(JNIEnv* env, jobject) {
  return Native(__func__, jstring{nullptr}, [&]() -> jstring {
    CqemOptionsClient options;
    CqemString text;
    std::string value;
    if (CqemSucceeded(options.GetString(kOptionLanguage, text)) && text.GetData())
      value.assign(reinterpret_cast<const char*>(text.GetData()), text.GetLength());
    return JavaString(env, value);
  });
}

JNIEXPORT jboolean JNICALL Java_qem_batch_core_NativeInterface_verifyBaseComponents(JNIEnv* env, jobject self) {
  return Native(__func__, jboolean{JNI_FALSE}, [&]() -> jboolean {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    static_cast<void>(BatchOf(env, self, scratch));
    return JNI_TRUE;
  });
}

JNIEXPORT jstring JNICALL Java_qem_batch_core_NativeInterface_getInstallDir(JNIEnv* env, jobject self) {
  return Native(__func__, jstring{nullptr}, [&]() -> jstring {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    std::string folder;
    if (BatchOf(env, self, scratch).GetInstallDir(folder) != QEM_S_OK) return nullptr;
    return JavaString(env, folder);
  });
}

JNIEXPORT jstring JNICALL Java_qem_batch_core_NativeInterface_selectToken(JNIEnv* env, jobject self) {
  return Native(__func__, JavaString(env, ""), [&]() -> jstring {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    return JavaString(env, BatchOf(env, self, scratch).SelectToken());
  });
}

JNIEXPORT jint JNICALL Java_qem_batch_core_NativeInterface_startSignature(JNIEnv* env, jobject self, jstring name,
                                                                           jbyteArray data, jboolean dialogs,
                                                                           jint format) {
  return Native(__func__, jint{-1}, [&]() -> jint {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    CqemPdfBatchSign& batch = BatchOf(env, self, scratch);
    bool nullName = false;
    const std::string fileName = Utf8(env, name, &nullName);
    std::string bytes;
    if (data) {
      const jsize length = env->GetArrayLength(data);
      Check(env);
      bytes.resize(static_cast<std::size_t>(length));
      env->GetByteArrayRegion(data, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
      Check(env);
    }
    return static_cast<jint>(batch.StartSignature(nullName ? nullptr : fileName.c_str(), bytes.data(),
                                                  static_cast<DWORD>(bytes.size()), dialogs == JNI_TRUE,
                                                  static_cast<LONG>(format)));
  });
}

JNIEXPORT jboolean JNICALL Java_qem_batch_core_NativeInterface_setInputFileDir(JNIEnv* env, jobject self,
                                                                                jstring folder) {
  return Native(__func__, jboolean{JNI_FALSE}, [&]() -> jboolean {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    bool isNull = false;
    const std::string text = Utf8(env, folder, &isNull);
    return BatchOf(env, self, scratch).SetInputDir(isNull ? nullptr : text.c_str()) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL Java_qem_batch_core_NativeInterface_setTempFileDir(JNIEnv* env, jobject self,
                                                                               jstring folder) {
  return Native(__func__, jboolean{JNI_FALSE}, [&]() -> jboolean {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    bool isNull = false;
    const std::string text = Utf8(env, folder, &isNull);
    return BatchOf(env, self, scratch).SetTempDir(isNull ? nullptr : text.c_str()) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL Java_qem_batch_core_NativeInterface_setOutputFileDir(JNIEnv* env, jobject self,
                                                                                 jstring folder) {
  return Native(__func__, jboolean{JNI_FALSE}, [&]() -> jboolean {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    bool isNull = false;
    const std::string text = Utf8(env, folder, &isNull);
    return BatchOf(env, self, scratch).SetOutputDir(isNull ? nullptr : text.c_str()) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jint JNICALL Java_qem_batch_core_NativeInterface_setSignatureVariable(JNIEnv* env, jobject self,
                                                                                 jstring name, jstring value) {
  return Native(__func__, jint{0}, [&]() -> jint {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    CqemPdfBatchSign& batch = BatchOf(env, self, scratch);
    bool nullName = false, nullValue = false;
    const std::string n = Utf8(env, name, &nullName), v = Utf8(env, value, &nullValue);
    if (nullName) return static_cast<jint>(QEM_S_OK);  // a null name stores nothing
    batch.SetVariable(n.c_str(), nullValue ? nullptr : v.c_str());
    if (n == "SIGNERCERTIFICATE" && !nullValue) batch.SetSignerCertificate(v.c_str());
    return static_cast<jint>(QEM_S_OK);
  });
}

JNIEXPORT jstring JNICALL Java_qem_batch_core_NativeInterface_createHexFile(JNIEnv* env, jobject self,
                                                                             jstring name) {
  return Native(__func__, JavaString(env, ""), [&]() -> jstring {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    bool isNull = false;
    const std::string text = Utf8(env, name, &isNull);
    return JavaString(env, BatchOf(env, self, scratch).CreateHexFile(isNull ? nullptr : text.c_str()));
  });
}

JNIEXPORT jboolean JNICALL Java_qem_batch_core_NativeInterface_prepareDocuments(JNIEnv* env, jobject self,
                                                                                 jobjectArray names, jstring,
                                                                                 jobject listener) {
  return Native(__func__, jboolean{JNI_FALSE}, [&]() -> jboolean {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    CqemPdfBatchSign& batch = BatchOf(env, self, scratch);
    const std::vector<std::string> list = Names(env, names);
    std::vector<const char*> pointers = Pointers(list);
    CJniErrorHandler errors(env, listener);
    return batch.PrepareDocuments(pointers.data(), errors) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL Java_qem_batch_core_NativeInterface_encodeDocuments(JNIEnv* env, jobject self,
                                                                                jobjectArray names, jobject listener) {
  return Native(__func__, jboolean{JNI_FALSE}, [&]() -> jboolean {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    CqemPdfBatchSign& batch = BatchOf(env, self, scratch);
    const std::vector<std::string> list = Names(env, names);
    std::vector<const char*> pointers = Pointers(list);
    CJniErrorHandler errors(env, listener);
    return batch.EncodeDocuments(pointers.data(), errors) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL Java_qem_batch_core_NativeInterface_encodeDocument(JNIEnv* env, jobject self,
                                                                               jstring name) {
  return Native(__func__, jboolean{JNI_FALSE}, [&]() -> jboolean {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    CqemPdfBatchSign& batch = BatchOf(env, self, scratch);
    bool isNull = false;
    const std::string text = Utf8(env, name, &isNull);
    return !isNull && batch.EncodeDocument(text.c_str()) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT void JNICALL Java_qem_batch_core_NativeInterface_reset(JNIEnv* env, jobject self) {
  Native(__func__, 0, [&] {
    EnterCom();
    std::unique_ptr<BatchHandle> scratch;
    BatchOf(env, self, scratch, false).Reset();  // a fresh object gets no batch signer
    return 0;
  });
}

JNIEXPORT jstring JNICALL Java_qem_batch_core_NativeInterface_getAdobePath(JNIEnv* env, jobject) {
  return Native(__func__, jstring{nullptr}, [&]() -> jstring {
    EnterCom();
    const std::string progId = ClassesDefault(".pdf");
    const std::string clsid = progId.empty() ? std::string() : ClassesDefault(progId + "\\CLSID");
    const std::string command = clsid.empty() ? std::string() : ClassesDefault("CLSID\\" + clsid + "\\LocalServer32");
    return command.empty() ? nullptr : JavaString(env, command);
  });
}

}  // extern "C"
