// qempacrun: evaluates one proxy auto-configuration script and prints FindProxyForURL's answer.
//
// Usage: qempacrun HELPER-PROGID URL HOST, the script on standard input. Started by
// platform::RunProxyScript, which ends it when its time limit passes. The script sees the
// language's built-ins and the twelve helper functions only; each call goes to one helper
// object, created from the ProgID for this evaluation. Exit codes: 0 the answer is on standard
// output; 1 the script failed (reason on standard error); 2 bad use; 3 the helper is missing;
// 4 out of memory.
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/variant.h"
#include "platform/os/fault.h"
#include "platform/os/text.h"

#include <duktape.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Carries one script from standard input to an answer. main reads the source, enters an apartment,
// has CreateHelper fill the one shared Helper, then opens an engine heap whose callbacks charge a
// Budget. Evaluate binds each script name to Forward, with the name's index as its magic number.
// Calls from the script come back through Forward, which turns the values into variants, invokes
// the helper and converts its answer. CreateHelper has to succeed first, because Forward uses the
// object and the ids unchecked.
constexpr std::size_t kMaxScript = 4u << 20;
// 64 MiB, or 67,108,864 bytes, of what the engine requests; block headers and the strings and
// variants of the C++ side are not counted.
constexpr std::size_t kMaxHeap = 64u << 20;

// A position here is also the function's magic number and its index into Helper::ids.
constexpr std::array<const char*, 12> kFunctions = {
    "dnsDomainIs",     "isPlainHostName", "isResolvable", "localHostOrDomainIs",
    "dnsDomainLevels", "dnsResolve",      "myIpAddress",  "shExpMatch",
    "dateRange",       "timeRange",       "weekdayRange", "isInNet"};

// Globals of the engine that are not part of the language; the script gets none of them.
constexpr std::array<const char*, 5> kEngineGlobals = {"Duktape", "CBOR", "TextEncoder",
                                                       "TextDecoder", "performance"};

struct Helper {
  platform::ComPtr<IDispatch> object;
  std::array<DISPID, kFunctions.size()> ids{};
};

Helper& TheHelper() {
  static Helper helper;
  return helper;
}

// A heap with a ceiling: the block size is kept in front of every block.
struct Budget {
  std::size_t used = 0;
};

// With 60 MiB in use, a request for 5 MiB gives null, which the engine takes as out of memory; one
// for 4 MiB just fits.
void* Allocate(void* user, duk_size_t size) {
  auto* budget = static_cast<Budget*>(user);
  if (size == 0) return nullptr;
  if (budget->used + size > kMaxHeap) return nullptr;
  // The header takes a whole max_align_t although it holds one size_t, so the pointer handed out
  // keeps malloc's alignment.
  auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (!block) return nullptr;
  *block = size;
  budget->used += size;
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void Release(void* user, void* pointer) {
  if (!pointer) return;
  auto* block =
      reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
  static_cast<Budget*>(user)->used -= *block;
  std::free(block);
}

// Growth is charged by the difference: with 100 bytes held and 300 wanted, 200 must fit under the
// ceiling. When a non-zero size gives null, the old block stays valid and stays counted.
void* Reallocate(void* user, void* pointer, duk_size_t size) {
  if (!pointer) return Allocate(user, size);
  if (size == 0) {
    Release(user, pointer);
    return nullptr;
  }
  auto* budget = static_cast<Budget*>(user);
  auto* block =
      reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
  const std::size_t old = *block;
  if (size > old && budget->used + (size - old) > kMaxHeap) return nullptr;
  auto* grown = static_cast<std::size_t*>(std::realloc(block, size + sizeof(std::max_align_t)));
  if (!grown) return nullptr;
  budget->used = budget->used - old + size;
  *grown = size;
  return reinterpret_cast<char*>(grown) + sizeof(std::max_align_t);
}

// Reached when an error is raised outside a protected call, for example if a push in Evaluate runs
// out of memory. The engine does not allow this handler to return.
void Fatal(void*, const char* message) {
  std::fprintf(stderr, "script engine: %s\n", message ? message : "fatal error");
  std::fflush(stderr);
  _exit(4);
}

// Owns the argument variants of one call.
struct Arguments {
  std::vector<VARIANTARG> values;
  ~Arguments() {
    for (auto& v : values) VariantClear(&v);
  }
};

// Calls the helper's method for the function with the JavaScript arguments; pushes the answer.
// Returns 1, or a negative duktape code (the engine then throws, after this frame is gone).
duk_ret_t Forward(duk_context* ctx) {
  const duk_int_t index = duk_get_current_magic(ctx);
  const duk_idx_t count = duk_get_top(ctx);
  // Declared outside the try block because it is converted after the arguments have been released.
  VARIANT result;
  VariantInit(&result);
  bool failed = false;
  try {
    Arguments args;
    // resize zeroes the variants, which makes them VT_EMPTY, so the destructor can clear those not
    // yet filled when a conversion throws.
    args.values.resize(static_cast<std::size_t>(count));
    // rgvarg holds the last argument first.
    for (duk_idx_t i = 0; i < count; ++i) {
      // For dnsDomainIs(host, domain) count is 2: host (i = 0) goes to values[1], domain to
      // values[0].
      VARIANTARG& v = args.values[static_cast<std::size_t>(count - 1 - i)];
      VariantInit(&v);
      switch (duk_get_type(ctx, i)) {
        case DUK_TYPE_STRING: {
          duk_size_t length = 0;
          const char* text = duk_get_lstring(ctx, i, &length);
          const std::u16string wide = platform::Utf8ToUtf16(std::string_view(text, length));
          v.vt = VT_BSTR;
          v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
          if (!v.bstrVal) throw std::bad_alloc();
          break;
        }
        case DUK_TYPE_NUMBER:
          v.vt = VT_R8;
          v.dblVal = duk_get_number(ctx, i);
          break;
        case DUK_TYPE_BOOLEAN:
          v.vt = VT_BOOL;
          v.boolVal = duk_get_boolean(ctx, i) ? VARIANT_TRUE : VARIANT_FALSE;
          break;
        // An object's own toString may run here. If it throws, duk_safe_to_string yields the
        // error's text instead of raising an error through this C++ frame. undefined arrives as
        // "undefined".
        default: {
          // Anything else becomes its text, as the functions compare texts.
          const char* text = duk_safe_to_string(ctx, i);
          const std::u16string wide = platform::Utf8ToUtf16(text ? text : "");
          v.vt = VT_BSTR;
          v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
          if (!v.bstrVal) throw std::bad_alloc();
          break;
        }
      }
    }
    DISPPARAMS params{args.values.data(), nullptr, static_cast<UINT>(count), 0};
    EXCEPINFO exception{};
    UINT argError = 0;
    const HRESULT hr =
        TheHelper().object->Invoke(TheHelper().ids[static_cast<std::size_t>(index)], IID_NULL, 0,
                                   DISPATCH_METHOD, &params, &result, &exception, &argError);
    // The caller owns these strings; those the helper did not set are null, which SysFreeString
    // accepts. Their text is dropped, so the script sees a general error.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    failed = FAILED(hr);
  } catch (...) {
    platform::NoteCaught(__func__);
    failed = true;
  }
  if (failed) {
    VariantClear(&result);
    return DUK_RET_ERROR;
  }
  switch (result.vt) {
    case VT_BOOL:
      duk_push_boolean(ctx, result.boolVal != VARIANT_FALSE);
      break;
    case VT_BSTR: {
      std::string text;
      try {
        text = platform::Utf16ToUtf8(
            std::u16string_view(result.bstrVal, SysStringLen(result.bstrVal)));
      } catch (...) {
        platform::NoteCaught(__func__);
        VariantClear(&result);
        return DUK_RET_ERROR;
      }
      duk_push_lstring(ctx, text.data(), text.size());
      break;
    }
    case VT_NULL:
      duk_push_null(ctx);
      break;
    case VT_EMPTY:
      duk_push_undefined(ctx);
      break;
    // Other types go through a double: a VT_I4 of 2 reaches the script as the number 2. What
    // cannot be converted raises a TypeError.
    default: {
      VARIANT number;
      VariantInit(&number);
      if (FAILED(VariantChangeType(&number, &result, 0, VT_R8))) {
        VariantClear(&result);
        return DUK_RET_TYPE_ERROR;
      }
      duk_push_number(ctx, number.dblVal);
      break;
    }
  }
  VariantClear(&result);
  return 1;
}

bool CreateHelper(const std::string& progId) {
  CLSID clsid{};
  const std::u16string wide = platform::Utf8ToUtf16(progId);
  if (FAILED(CLSIDFromProgID(wide.c_str(), &clsid))) return false;
  Helper& helper = TheHelper();
  if (FAILED(CoCreateInstance(clsid, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                              IID_IDispatch, helper.object.PutVoid())))
    return false;
  for (std::size_t i = 0; i < kFunctions.size(); ++i) {
    std::u16string name = platform::Utf8ToUtf16(kFunctions[i]);
    LPOLESTR names[1] = {name.data()};
    // With the ids fetched up front, a helper lacking even one method is refused before the script
    // runs, and Forward needs no look-up by name.
    if (FAILED(helper.object->GetIDsOfNames(IID_NULL, names, 1, 0, &helper.ids[i]))) return false;
  }
  return true;
}

int Evaluate(duk_context* ctx, const std::string& script, const std::string& url,
             const std::string& host) {
  duk_push_global_object(ctx);
  // Removed before the script is compiled, so its top-level code cannot keep a reference. Deleting
  // a name the engine does not have does nothing.
  for (const char* name : kEngineGlobals) duk_del_prop_string(ctx, -1, name);
  duk_pop(ctx);
  for (std::size_t i = 0; i < kFunctions.size(); ++i) {
    // DUK_VARARGS keeps the argument count as the script gave it; Forward reads it with
    // duk_get_top.
    duk_push_c_function(ctx, Forward, DUK_VARARGS);
    duk_set_magic(ctx, -1, static_cast<duk_int_t>(i));
    duk_put_global_string(ctx, kFunctions[i]);
  }
  // Compiling only pushes a function; calling it runs the top-level code that defines
  // FindProxyForURL. Whichever step fails leaves its error on top of the stack.
  if (duk_pcompile_lstring(ctx, 0, script.data(), script.size()) != 0 ||
      duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
    std::fprintf(stderr, "script: %s\n", duk_safe_to_string(ctx, -1));
    return 1;
  }
  duk_pop(ctx);
  if (!duk_get_global_string(ctx, "FindProxyForURL") || !duk_is_function(ctx, -1)) {
    std::fprintf(stderr, "script: no function FindProxyForURL\n");
    return 1;
  }
  duk_push_lstring(ctx, url.data(), url.size());
  duk_push_lstring(ctx, host.data(), host.size());
  if (duk_pcall(ctx, 2) != DUK_EXEC_SUCCESS) {
    std::fprintf(stderr, "FindProxyForURL: %s\n", duk_safe_to_string(ctx, -1));
    return 1;
  }
  // null, undefined or a number counts as failure; an empty string passes and prints nothing.
  if (!duk_is_string(ctx, -1)) {
    std::fprintf(stderr, "FindProxyForURL returned no text\n");
    return 1;
  }
  duk_size_t length = 0;
  const char* answer = duk_get_lstring(ctx, -1, &length);
  std::fwrite(answer, 1, length, stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qempacrun HELPER-PROGID URL HOST < script\n");
    return 2;
  }
  std::string script;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(0, buffer, sizeof buffer);
    if (got < 0) return 2;
    if (got == 0) break;
    script.append(buffer, static_cast<std::size_t>(got));
    // Checked after each chunk, so at most 4 MiB plus one 64 KiB buffer is held before the script
    // is refused.
    if (script.size() > kMaxScript) {
      std::fprintf(stderr, "script too long\n");
      return 1;
    }
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
  if (!CreateHelper(argv[1])) {
    std::fprintf(stderr, "the helper object %s cannot be created\n", argv[1]);
    return 3;
  }
  // Has to outlive the heap, since duk_destroy_heap still calls Release with it.
  Budget budget;
  duk_context* ctx = duk_create_heap(Allocate, Reallocate, Release, &budget, Fatal);
  if (!ctx) return 4;
  const int rc = Evaluate(ctx, script, argv[2], argv[3]);
  duk_destroy_heap(ctx);
  // Leave at once: the helper library stays loaded and needs no orderly goodbye.
  std::fflush(nullptr);
  _exit(rc);
}
