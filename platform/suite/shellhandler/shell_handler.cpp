// qemSHX: the shell handler the drop target binds. InitFileHandler shows a menu of the commands
// it runs for the file and posts the chosen one to the caller's window as WM_COMMAND with the
// command's table entry; ExecCmd runs the command as a kernel job through the job server. Its
// texts come from the language module "<code>SHX.so" beside it that SetHandlerLanguage names,
// else from deuSHX.so.
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/owned_variant.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/ascii_case.h"
#include "platform/os/fault.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_server_run.h"
#include "platform/suite/lang/language_module.h"
#include "platform/suite/shellhandler/shell_handler_commands.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/message_box.h"

#define QEM_SHELL_HANDLER_API extern "C" __attribute__((visibility("default")))

namespace {

using namespace qem::shellhandler;

struct HandlerState {
  std::string path;
  HWND window = nullptr;
  std::unique_ptr<platform::LanguageModule> texts;  // the chosen language module
};

HandlerState& State() {
  // Never destroyed: the language module stays loaded while the library is, and is not freed
  // behind the platform's handle table at exit.
  static HandlerState* state = new HandlerState;
  return *state;
}

void Note(const char* where, const std::exception& e) noexcept {
  std::fprintf(stderr, "qemSHX: %s failed: %s\n", where, e.what());
}

constexpr const char* kCaption = "qemSHX";
// The numbers of the messages' texts in the language modules (texts/deuSHX.txt).
enum : unsigned {
  kTextDone = 10,
  kTextUnreachable = 11,
  kTextFailed = 12,
  kTextNoEnvelope = 13,
  kTextNoCertificate = 14,
  kTextNoList = 15,
};

// The language module of the code ("deu", "eng"; others and none: German) beside this library,
// in place of the one chosen before.
void ChooseTexts(const std::string& code) {
  State().texts = std::make_unique<platform::LanguageModule>(
      platform::LibraryFolderOf(reinterpret_cast<const void*>(&ChooseTexts)), code, "SHX");
}

std::string HandlerText(unsigned id) {
  if (!State().texts) ChooseTexts("deu");
  return State().texts->Text(id);
}

// The text with its code in place of %1.
std::string WithCode(unsigned id, const std::string& code) {
  std::string text = HandlerText(id);
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, code);
  return text;
}
constexpr DWORD kJobContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
// The detached CMS signature, written beside the file as <file>.p7s.
constexpr LONG kDetachedSignature = 1;
// DER of the envelope's content type (id-envelopedData), which an envelope names near its start.
constexpr unsigned char kEnvelopedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                               0xF7, 0x0D, 0x01, 0x07, 0x03};

std::string Hex(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

void Say(const std::string& text, UINT icon) {
  MessageBoxA(State().window, text.c_str(), kCaption, MB_OK | icon);
}

std::string LowerExtension(const std::string& path) {
  return platform::LowerAsciiText(std::filesystem::path(path).extension().string());
}

// An envelope is a DER ContentInfo whose content type is id-envelopedData.
bool IsEnvelope(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[32] = {};
  in.read(head, sizeof head);
  const std::string bytes(head, static_cast<std::size_t>(in.gcount()));
  return !bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0x30 &&
         bytes.find(std::string(reinterpret_cast<const char*>(kEnvelopedDataOid),
                                sizeof kEnvelopedDataOid)) != std::string::npos;
}

platform::OwnedVariant Text(const std::string& text) {
  platform::OwnedVariant value;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  value->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (value->bstrVal) value->vt = VT_BSTR;
  return value;
}

std::string TextOf(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
}

// Who says how a command came out: this handler (success with the file written, or the failure
// with its code), the kernel for failures (it names what it could not open or whose key is
// missing), or the kernel for everything (a result dialog or viewer, which also says when the
// file is not what it shows).
enum class Outcome { kHandlerSays, kKernelSaysFailures, kKernelShows };

struct CommandJob {
  DWORD job = 0;
  Outcome outcome = Outcome::kHandlerSays;
};

// The menu's commands by table index; the others (showing a time stamp or an OCSP answer by
// itself) have no job of their own and are not offered.
CommandJob JobOf(std::size_t index) {
  switch (index) {
    case 0: return {QEMJOB_JOB_SIGNFILE, Outcome::kHandlerSays};
    case 2:
    case 7: return {QEMJOB_JOB_ENVELOPEFILE, Outcome::kHandlerSays};
    case 3: return {QEMJOB_JOB_VERIFYFILE, Outcome::kKernelShows};
    case 4:
    case 8: return {QEMJOB_JOB_DEVELOPEFILE, Outcome::kKernelSaysFailures};
    case 9: return {QEMJOB_JOB_ENVELOPEDATA, Outcome::kHandlerSays};
    case 10: return {QEMJOB_JOB_TIMESTAMPFILE, Outcome::kHandlerSays};
    case 11: return {QEMJOB_JOB_SHOWCERT, Outcome::kKernelShows};
    case 12: return {QEMJOB_JOB_SHOWCRL, Outcome::kKernelShows};
    default: return {};
  }
}

// Why the command does not fit the file; empty when it does.
std::string Misfit(DWORD job, const std::string& path) {
  if (job == QEMJOB_JOB_DEVELOPEFILE && !IsEnvelope(path))
    return HandlerText(kTextNoEnvelope) + "\n" + path;
  const std::string extension = LowerExtension(path);
  if (job == QEMJOB_JOB_SHOWCERT && extension != ".cer" && extension != ".crt" && extension != ".der")
    return HandlerText(kTextNoCertificate) + "\n" + path;
  if (job == QEMJOB_JOB_SHOWCRL && extension != ".crl")
    return HandlerText(kTextNoList) + "\n" + path;
  return {};
}

// The file the kernel writes for the command without asking the user for a name; empty when it
// will ask (its name is taken, or has no extension) or names no file of its own.
std::string KernelsOwnOutput(DWORD job, const std::string& path) {
  std::string output;
  switch (job) {
    case QEMJOB_JOB_SIGNFILE: output = path + ".p7s"; break;
    case QEMJOB_JOB_ENVELOPEFILE:
    case QEMJOB_JOB_ENVELOPEDATA: output = platform::EndsWithNoCase(path, ".p7m") ? path : path + ".p7m"; break;
    case QEMJOB_JOB_DEVELOPEFILE: {
      bool known = false;
      for (const char* end : {".p7m", ".pk7", ".kse", ".ksk"}) known = known || platform::EndsWithNoCase(path, end);
      output = known ? path.substr(0, path.size() - 4) : path + ".dat";
      if (std::filesystem::path(output).filename().string().find('.') == std::string::npos) return {};
      break;
    }
    default: return {};
  }
  std::error_code error;
  // An envelope written over its input (a ".p7m" enveloped again) is asked for as well.
  return std::filesystem::exists(output, error) || error ? std::string() : output;
}

// The job's items for the file. A signature is verified with its data: <file>.p7s with <file>,
// a file with the <file>.p7s beside it; any other file as it stands (a signature that holds
// its data).
void PutItems(CqemJobServerRun& run, DWORD job, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  run.Put(QEMJOB_NP_WNDPARENT,
          platform::OwnedVariant(static_cast<LONG>(reinterpret_cast<std::uintptr_t>(State().window)))
              .Get());
  if (job == QEMJOB_JOB_VERIFYFILE) {
    const std::string data = path.substr(0, path.size() - 4);
    if (LowerExtension(path) == ".p7s" && fs::is_regular_file(data, error)) {
      run.Put(QEMJOB_NP_INPUTFILENAME, Text(data).Get());
      run.Put(QEMJOB_NP_SIGNATUREFILENAME, Text(path).Get());
      return;
    }
    if (fs::is_regular_file(path + ".p7s", error))
      run.Put(QEMJOB_NP_SIGNATUREFILENAME, Text(path + ".p7s").Get());
  }
  run.Put(QEMJOB_NP_INPUTFILENAME, Text(path).Get());
  if (job == QEMJOB_JOB_SIGNFILE)
    run.Put(QEMJOB_NP_SIGNATUREFORMAT, platform::OwnedVariant(kDetachedSignature).Get());
}

// The kernel's boxes come from another process while this thread waits for the job: the menu
// that chose the command is gone from the screen and the caller's windows are drawn again first,
// or the menu's picture stays over them until the job ends.
void DrawBeforeTheJob() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && !widget->isMinimized()) widget->repaint();
  QGuiApplication::sync();
}

// Runs the command's job on the file and says its outcome once: the kernel's own dialog where
// it shows one, else this handler's note of success or of the failure with its code.
void RunCommand(std::size_t index, const std::string& name, const std::string& path) {
  const CommandJob command = JobOf(index);
  if (command.job == 0 || path.empty()) return;
  if (const std::string misfit = Misfit(command.job, path); !misfit.empty()) {
    Say(name + ": " + misfit, MB_ICONEXCLAMATION);
    return;
  }
  // The kernel's own name for what it writes; when that is taken, the user names the file.
  const std::string ownOutput = KernelsOwnOutput(command.job, path);
  DrawBeforeTheJob();
  const HRESULT entered = CoInitialize(nullptr);
  CqemJobServerStep step;
  bool reached = false;
  std::string output;
  {
    CqemJobServerRun run;
    CLSID clsid{};
    step.hr = CLSIDFromProgID(platform::Utf8ToUtf16(kQuillboxJob1ProgId).c_str(), &clsid);
    if (SUCCEEDED(step.hr))
      step.hr = CoCreateInstance(clsid, nullptr, kJobContext, IID_IqemJob, run.Object().PutVoid());
    if (SUCCEEDED(step.hr) && run.Job()) step = run.Open(command.job);
    if (step.Succeeded()) {
      reached = true;
      PutItems(run, command.job, path);
      platform::OwnedVariant none;
      step = run.Run(none.Get(), 0);
      platform::OwnedVariant written;
      if (run.Get(QEMJOB_NP_OUTPUTFILENAME, written).Succeeded()) output = TextOf(written.Get());
    }
  }
  if (SUCCEEDED(entered)) CoUninitialize();

  const DWORD code = step.hr < 0 ? static_cast<DWORD>(step.hr) : static_cast<DWORD>(step.result);
  if (!reached) {
    Say(name + ": " + WithCode(kTextUnreachable, Hex(code)), MB_ICONERROR);
    return;
  }
  if (step.Succeeded()) {
    if (command.outcome == Outcome::kKernelShows) return;
    // The kernel's own names for these outputs; the user knows the name chosen in its dialog.
    if (output.empty()) output = ownOutput;
    if (command.job == QEMJOB_JOB_TIMESTAMPFILE && output.empty()) output = path + ".tsr";
    Say(name + ": " + HandlerText(kTextDone) + (output.empty() ? "" : "\n" + output),
        MB_ICONINFORMATION);
    return;
  }
  // The user's own cancel needs no word; nor does a failure the kernel has said.
  if (code == QEM_E_CANCELLED || code == kQemStatusAborted) return;
  if (command.outcome != Outcome::kHandlerSays && step.hr >= 0) return;
  Say(name + ": " + WithCode(kTextFailed, Hex(code)) + "\n" + path, MB_ICONERROR);
}

}  // namespace

// window: gets the chosen command; path: the file; table: kCommandTableSize registered message
// values. 0, or -1 for a null path or table.
QEM_SHELL_HANDLER_API int InitFileHandler(HWND window, int, int, const char* path,
                                          const std::uint32_t* table) {
  if (!path || !table) return -1;
  try {
    State().path = path;
    State().window = window;
    QMenu menu;
    menu.setObjectName("qemSHXMenu");
    menu.setWindowTitle("qemSHX");
    for (std::size_t index = 0; index < kNamedCommands; ++index) {
      if (!kCommands[index].message || table[index] == 0 || JobOf(index).job == 0) continue;
      QAction* action = menu.addAction(
          QString::fromStdString(HandlerText(static_cast<unsigned>(kCommandTextBase + index))));
      action->setData(static_cast<unsigned>(table[index]));
    }
    if (QAction* chosen = menu.exec(QCursor::pos()))
      PostMessageA(window, WM_COMMAND, chosen->data().toUInt(), 0);
    return 0;
  } catch (const std::exception& e) {
    Note(__func__, e);
  } catch (...) {
    platform::NoteCaught(__func__);
  }
  return -1;
}

// Runs the command of that table index on the file InitFileHandler was given.
QEM_SHELL_HANDLER_API void ExecCmd(int index) {
  try {
    const std::size_t at = static_cast<std::size_t>(index);
    if (index < 0 || at >= kNamedCommands || !kCommands[at].message) return;
    RunCommand(at, HandlerText(static_cast<unsigned>(kCommandTextBase + at)), State().path);
  } catch (const std::exception& e) {
    Note(__func__, e);
  } catch (...) {
    platform::NoteCaught(__func__);
  }
}

// The language of the menu and the messages: a three-letter code ("deu", "eng"); one without a
// module of its own, or null, gives German.
QEM_SHELL_HANDLER_API void SetHandlerLanguage(const char* code) {
  try {
    ChooseTexts(code ? code : "");
  } catch (const std::exception& e) {
    Note(__func__, e);
  } catch (...) {
    platform::NoteCaught(__func__);
  }
}

QEM_SHELL_HANDLER_API void ReleaseFileHandler() {
  State().path.clear();
  State().window = nullptr;
}
