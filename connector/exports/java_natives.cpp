// The natives of the Java class qem.KAVR_SDKConnector: VARIANTs made from Java ints, byte arrays
// (ANSI text) and value objects (fields type, longValue, byteData), then the flat calls. The int
// results are the flat call's failure when it returned one, else what it stored.
#include <jni.h>

#include <cstdio>
#include <string>
#include <vector>

#include "connector/connection/connector_ids.h"
#include "connector/connection/export.h"
#include "connector/connection/flat_calls.h"
#include "connector/connection/variant_text.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"

namespace {

constexpr jlong kTypeEmpty = 0, kTypeNumber = 1, kTypeBytes = 2;
constexpr jsize kFailureTextBytes = 10;

jint Answer(LONG returned, LONG stored) {
  return static_cast<jint>(returned < 0 ? returned : stored);
}

// A byte array as the zero-terminated ANSI text it carries (bytes after a 0 byte are ignored).
std::string ArrayText(JNIEnv* env, jbyteArray array) {
  if (!array) return {};
  const jsize length = env->GetArrayLength(array);
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
  env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(buffer.data()));
  if (env->ExceptionCheck()) return {};
  return std::string(buffer.data());
}

void SetText(VARIANT* out, const std::string& text) { CqemSetVariantText(out, CqemString(text.c_str())); }

jbyteArray NewArray(JNIEnv* env, const char* bytes, jsize length) {
  jbyteArray array = env->NewByteArray(length);
  if (array && length) env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(bytes));
  return array;
}

// The three fields of a value object; false when the object or a field is missing.
struct ValueFields {
  jfieldID type = nullptr, number = nullptr, bytes = nullptr;
};

bool FieldsOf(JNIEnv* env, jobject object, ValueFields& fields) {
  if (!object) return false;
  jclass type = env->GetObjectClass(object);
  fields.type = env->GetFieldID(type, "type", "J");
  if (!env->ExceptionCheck()) fields.number = env->GetFieldID(type, "longValue", "J");
  if (!env->ExceptionCheck()) fields.bytes = env->GetFieldID(type, "byteData", "[B");
  env->DeleteLocalRef(type);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return false;
  }
  return fields.type && fields.number && fields.bytes;
}

// A value object as a VARIANT: a number as VT_I4, bytes as VT_BSTR text; 0xE100FFFC for a
// missing field or another type.
DWORD ObjectVariant(JNIEnv* env, jobject object, platform::OwnedVariant& out) {
  ValueFields fields;
  if (!FieldsOf(env, object, fields)) return QEM_E_INVALID_PARAMETER;
  const jlong type = env->GetLongField(object, fields.type);
  if (type == kTypeNumber) {
    out.Clear();
    out->vt = VT_I4;
    out->lVal = static_cast<LONG>(env->GetLongField(object, fields.number));
    return QEM_S_OK;
  }
  if (type != kTypeBytes) return QEM_E_INVALID_PARAMETER;
  auto array = static_cast<jbyteArray>(env->GetObjectField(object, fields.bytes));
  SetText(out.Ptr(), ArrayText(env, array));
  if (array) env->DeleteLocalRef(array);
  return env->ExceptionCheck() ? QEM_E_EXCEPTION : QEM_S_OK;
}

jint SetDataVariants(const VARIANT& id, const VARIANT& value, jint flags) {
  LONG stored = 0;
  const LONG returned = KAVR_SetData(id, value, flags, &stored);
  return Answer(returned, stored);
}

// Reads an item into a value object (reset first): text as bytes (type 2), anything else as
// its 32-bit value (type 1). An object that cannot be filled answers 0xE100FFF2.
jint GetIntoObject(JNIEnv* env, const VARIANT& id, jint flags, jobject object) {
  ValueFields fields;
  if (!FieldsOf(env, object, fields)) return static_cast<jint>(QEM_E_INVALID_PARAMETER);
  env->SetLongField(object, fields.number, 0);
  env->SetLongField(object, fields.type, kTypeEmpty);
  env->SetObjectField(object, fields.bytes, nullptr);
  if (env->ExceptionCheck()) return static_cast<jint>(QEM_E_INVALID_PARAMETER);
  platform::OwnedVariant answer;
  LONG stored = 0;
  const LONG returned = KAVR_GetData(id, flags, answer.Ptr(), &stored);
  if (returned < 0) return static_cast<jint>(returned);
  if (answer->vt == VT_BSTR) {
    const CqemString text = CqemVariantText(answer.Get());
    jbyteArray array = NewArray(env, reinterpret_cast<const char*>(text.GetText()),
                                static_cast<jsize>(text.GetLength()));
    if (!array) return static_cast<jint>(QEM_E_NO_JOB_SERVER);
    env->SetObjectField(object, fields.bytes, array);
    env->SetLongField(object, fields.type, kTypeBytes);
  } else {
    env->SetLongField(object, fields.number, static_cast<jlong>(answer->lVal));
    env->SetLongField(object, fields.type, kTypeNumber);
  }
  return env->ExceptionCheck() ? static_cast<jint>(QEM_E_NO_JOB_SERVER) : static_cast<jint>(stored);
}

template <class Body>
jint Guarded(const char* name, Body&& body) noexcept {
  jint answer = 0;
  const DWORD status = qem::Guard(name, [&]() -> DWORD {
    answer = body();
    return QEM_S_OK;
  });
  return CqemSucceeded(status) ? answer : static_cast<jint>(status);
}

}  // namespace

#define QEM_JAVA(name) JNIEXPORT jint JNICALL Java_qem_KAVR_1SDKConnector_##name

extern "C" {

QEM_JAVA(KAVR_1InitializeAPI)(JNIEnv* env, jobject, jbyteArray text) {
  return Guarded(__func__, [&] {
    const std::string ansi = ArrayText(env, text);
    return static_cast<jint>(KAVR_InitializeAPI(ansi.c_str()));
  });
}

// Java's release calls nothing and answers 0.
QEM_JAVA(KAVR_1ReleaseAPI)(JNIEnv*, jobject) { return 0; }

QEM_JAVA(KAVR_1SetJob)(JNIEnv*, jobject, jint job, jint flags) {
  return Guarded(__func__, [&] {
    LONG stored = 0;
    const LONG returned = KAVR_SetJob(platform::NumberVariant(static_cast<DWORD>(job)), flags, &stored);
    return Answer(returned, stored);
  });
}
QEM_JAVA(SetJob)(JNIEnv* env, jobject self, jint job, jint flags) {
  return Java_qem_KAVR_1SDKConnector_KAVR_1SetJob(env, self, job, flags);
}

QEM_JAVA(SetDataInt)(JNIEnv*, jobject, jint id, jint value, jint flags) {
  return Guarded(__func__, [&] {
    return SetDataVariants(platform::NumberVariant(static_cast<DWORD>(id)),
                           platform::NumberVariant(static_cast<DWORD>(value)), flags);
  });
}

QEM_JAVA(SetDataBytes)(JNIEnv* env, jobject, jint id, jbyteArray bytes, jint flags) {
  return Guarded(__func__, [&] {
    platform::OwnedVariant value;
    SetText(value.Ptr(), ArrayText(env, bytes));
    return SetDataVariants(platform::NumberVariant(static_cast<DWORD>(id)), value.Get(), flags);
  });
}

QEM_JAVA(KAVR_1SetData)(JNIEnv* env, jobject, jint id, jobject object, jint flags) {
  return Guarded(__func__, [&] {
    platform::OwnedVariant value;
    const DWORD made = ObjectVariant(env, object, value);
    if (!CqemSucceeded(made)) return static_cast<jint>(made);
    return SetDataVariants(platform::NumberVariant(static_cast<DWORD>(id)), value.Get(), flags);
  });
}
QEM_JAVA(SetData)(JNIEnv* env, jobject self, jint id, jobject object, jint flags) {
  return Java_qem_KAVR_1SDKConnector_KAVR_1SetData(env, self, id, object, flags);
}

QEM_JAVA(KAVR_1SetDataEx)(JNIEnv* env, jobject, jobject idObject, jobject object, jint flags) {
  return Guarded(__func__, [&] {
    platform::OwnedVariant id, value;
    DWORD made = ObjectVariant(env, idObject, id);
    if (CqemSucceeded(made)) made = ObjectVariant(env, object, value);
    if (!CqemSucceeded(made)) return static_cast<jint>(made);
    return SetDataVariants(id.Get(), value.Get(), flags);
  });
}

QEM_JAVA(KAVR_1DoJob)(JNIEnv*, jobject, jint flags) {
  return Guarded(__func__, [&] {
    VARIANT none;
    VariantInit(&none);
    LONG stored = 0;
    const LONG returned = KAVR_DoJob(none, flags, &stored);
    return Answer(returned, stored);
  });
}
QEM_JAVA(DoJob)(JNIEnv* env, jobject self, jint flags) {
  return Java_qem_KAVR_1SDKConnector_KAVR_1DoJob(env, self, flags);
}

QEM_JAVA(KAVR_1GetData)(JNIEnv* env, jobject, jint id, jint flags, jobject object) {
  return Guarded(__func__, [&] {
    return GetIntoObject(env, platform::NumberVariant(static_cast<DWORD>(id)), flags, object);
  });
}
QEM_JAVA(GetData)(JNIEnv* env, jobject self, jint id, jint flags, jobject object) {
  return Java_qem_KAVR_1SDKConnector_KAVR_1GetData(env, self, id, flags, object);
}

QEM_JAVA(KAVR_1GetDataEx)(JNIEnv* env, jobject, jobject idObject, jint flags, jobject object) {
  return Guarded(__func__, [&] {
    platform::OwnedVariant id;
    const DWORD made = ObjectVariant(env, idObject, id);
    if (!CqemSucceeded(made)) return static_cast<jint>(made);
    return GetIntoObject(env, id.Get(), flags, object);
  });
}

QEM_JAVA(GetDataInt)(JNIEnv*, jobject, jint id, jint flags) {
  return Guarded(__func__, [&] {
    platform::OwnedVariant answer;
    LONG stored = 0;
    const LONG returned =
        KAVR_GetData(platform::NumberVariant(static_cast<DWORD>(id)), flags, answer.Ptr(), &stored);
    if (returned < 0 || !CqemSucceeded(static_cast<DWORD>(stored))) return 0;
    return static_cast<jint>(answer->lVal);
  });
}

// Text bytes of the answer; a failure as ten bytes of its lower-case hex digits, zero-padded.
JNIEXPORT jbyteArray JNICALL Java_qem_KAVR_1SDKConnector_GetDataBytes(JNIEnv* env, jobject, jint id,
                                                                      jint flags) {
  jbyteArray out = nullptr;
  (void)qem::Guard(__func__, [&]() -> DWORD {
    platform::OwnedVariant answer;
    LONG stored = 0;
    const LONG returned =
        KAVR_GetData(platform::NumberVariant(static_cast<DWORD>(id)), flags, answer.Ptr(), &stored);
    const bool failed = returned < 0;
    if (failed || !CqemSucceeded(static_cast<DWORD>(stored))) {
      char text[kFailureTextBytes] = {};
      std::snprintf(text, sizeof text, "%x",
                    static_cast<unsigned>(failed ? returned : stored));
      out = NewArray(env, text, kFailureTextBytes);
    } else if (answer->vt == VT_BSTR) {
      const CqemString text = CqemVariantText(answer.Get());
      out = NewArray(env, reinterpret_cast<const char*>(text.GetText()),
                     static_cast<jsize>(text.GetLength()));
    }
    return QEM_S_OK;
  });
  return out;
}

QEM_JAVA(KAVR_1CloseJob)(JNIEnv*, jobject, jint handle) {
  return Guarded(__func__, [&] {
    LONG stored = 0;
    const LONG returned = KAVR_CloseJob(handle, &stored);
    return Answer(returned, stored);
  });
}
QEM_JAVA(CloseJob)(JNIEnv* env, jobject self, jint handle) {
  return Java_qem_KAVR_1SDKConnector_KAVR_1CloseJob(env, self, handle);
}

QEM_JAVA(KAVR_1ClearData)(JNIEnv*, jobject, jint id, jint flags) {
  return Guarded(__func__, [&] {
    LONG stored = 0;
    const LONG returned = KAVR_ClearData(platform::NumberVariant(static_cast<DWORD>(id)), flags, &stored);
    return Answer(returned, stored);
  });
}
QEM_JAVA(ClearData)(JNIEnv* env, jobject self, jint id, jint flags) {
  return Java_qem_KAVR_1SDKConnector_KAVR_1ClearData(env, self, id, flags);
}

}  // extern "C"
