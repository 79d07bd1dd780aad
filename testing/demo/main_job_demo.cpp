// qemdemo: the main job through the real road. It loads the staged connector, asks the staged
// kernel for the soft token's key (the card report of its reader), signs a document with it
// (a detached signature, SignFile), has the kernel verify that signature, and checks it with
// openssl against the test PKI's root; then it runs the kernel's exit job and waits until every
// server the road started (kernel host qemSEMx, tray, options server) has ended.
//
//   qemdemo <staged installation> <test PKI folder>
//
// Runs headless: a private pcscd without readers is the smart-card service (for root; others
// use the system's), dialogs are answered by a dialog script on the offscreen platform, and the
// run keeps its own runtime and profile folders (the stage's own registry, QEM_ROOT unset).
// Exit code 0 only when the staged options server answers option 2 = "deu" (the kernel and the
// token modules need it), every job succeeded, the kernel found the signature valid, openssl
// agreed and the servers ended by themselves.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/config/options_interface.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/proxy_interfaces.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/text.h"
#include "testing/command.h"
#include "testing/pcsc/pcsc_daemon.h"

namespace {

namespace fs = std::filesystem;

using SetJobFn = LONG (*)(VARIANT, LONG, LONG*);
using SetDataFn = LONG (*)(VARIANT, VARIANT, LONG, LONG*);
using DoJobFn = LONG (*)(VARIANT, LONG, LONG*);
using GetDataFn = LONG (*)(VARIANT, LONG, VARIANT*, LONG*);
using CloseJobFn = LONG (*)(LONG, LONG*);
using InitializeFn = LONG (*)(const char*);
using ReleaseFn = LONG (*)();

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kJobSignFile = 0x2000;
constexpr DWORD kJobVerifyFile = 0x2100;
// A signature the kernel verified completely and found valid.
constexpr DWORD kValidSignature = 0x21002FFFu;
constexpr DWORD kJobExit = 0x100F;
constexpr DWORD kJobCardInfo = 0x3202;
constexpr DWORD kItemInputFileName = 0x80001030u;
constexpr DWORD kItemSignatureFileName = 0x80001050u;
constexpr DWORD kItemSignatureFormat = 0x80001090u;
constexpr DWORD kItemVerificationTime = 0x80002001u;
constexpr LONG kFormatDetached = 1;  // ".p7s" beside the document
constexpr DWORD kItemReaderName = 0x80001110u;
constexpr DWORD kItemContainer = 0x80001310u;
constexpr DWORD kItemPinName = 0x80001440u;
constexpr char kSoftReader[] = "Soft-Slot";
// The PDF jobs on pdfsealer: prepare (the data file to sign) and embed; the prepared data file.
constexpr DWORD kJobPreparePdf = 0x80010001u;
constexpr DWORD kJobEmbedPdf = 0x8001000Fu;
constexpr DWORD kItemDataFile = 0x80001040u;
// The kernel identifies the soft token and its card application registers the key in the
// background after start-up.
constexpr auto kCardWait = std::chrono::seconds(30);
// The host ends at once on the exit job; tray and options server 5 s after their last client,
// the options server then pauses 1 s.
constexpr auto kEndWait = std::chrono::seconds(20);

VARIANT I4(DWORD value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = static_cast<LONG>(value);
  return v;
}

VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

struct Connector {
  HMODULE library = nullptr;
  InitializeFn initialize = nullptr;
  ReleaseFn release = nullptr;
  SetJobFn setJob = nullptr;
  SetDataFn setData = nullptr;
  DoJobFn doJob = nullptr;
  GetDataFn getData = nullptr;
  CloseJobFn closeJob = nullptr;

  template <class F>
  F Bind(const char* name) {
    const auto f = reinterpret_cast<F>(GetProcAddress(library, name));
    if (!f) throw std::runtime_error(std::string("qemCnn.so exports no ") + name);
    return f;
  }
  explicit Connector(const std::string& path) {
    library = LoadLibraryA(path.c_str());
    if (!library) throw std::runtime_error("cannot load " + path);
    initialize = Bind<InitializeFn>("KAVR_InitializeAPI");
    release = Bind<ReleaseFn>("KAVR_ReleaseAPI");
    setJob = Bind<SetJobFn>("KAVR_SetJob");
    setData = Bind<SetDataFn>("KAVR_SetData");
    doJob = Bind<DoJobFn>("KAVR_DoJob");
    getData = Bind<GetDataFn>("KAVR_GetData");
    closeJob = Bind<CloseJobFn>("KAVR_CloseJob");
  }

  // A text or number item of the open job as text; empty when it has none.
  std::string Item(DWORD id) {
    VARIANT value;
    VariantInit(&value);
    LONG r = 0;
    getData(I4(id), 0, &value, &r);
    std::string out;
    if (value.vt == VT_BSTR && value.bstrVal)
      out = platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    else if (value.vt == VT_I4)
      out = std::to_string(value.lVal);
    VariantClear(&value);
    return out;
  }

  // One job: SetJob, its items, DoJob, then read (the job's output, while it is open),
  // CloseJob; the first result that is not success, else DoJob's.
  using Value = std::variant<std::string, LONG>;
  DWORD Run(DWORD job, const std::vector<std::pair<DWORD, Value>>& items,
            const std::function<void()>& read = {}) {
    return Run(job, {}, items, read);
  }
  // The same with named items (folders and signature variables of the PDF jobs) set first.
  DWORD Run(DWORD job, const std::vector<std::pair<std::string, std::string>>& named,
            const std::vector<std::pair<DWORD, Value>>& items,
            const std::function<void()>& read = {}) {
    LONG r = 0;
    setJob(I4(job), 0, &r);
    if (static_cast<DWORD>(r) != kOk) {
      std::fprintf(stderr, "qemdemo: KAVR_SetJob(0x%04X): 0x%08X\n", static_cast<unsigned>(job),
                   static_cast<unsigned>(r));
      return static_cast<DWORD>(r);
    }
    DWORD result = kOk;
    for (const auto& [name, text] : named) {
      VARIANT id = Text(name);
      VARIANT value = Text(text);
      r = 0;
      setData(id, value, 0, &r);
      VariantClear(&id);
      VariantClear(&value);
      if (static_cast<DWORD>(r) != kOk) result = static_cast<DWORD>(r);
    }
    for (const auto& [id, text] : items) {
      VARIANT value = std::holds_alternative<LONG>(text)
                          ? I4(static_cast<DWORD>(std::get<LONG>(text)))
                          : Text(std::get<std::string>(text));
      r = 0;
      setData(I4(id), value, 0, &r);
      VariantClear(&value);
      if (static_cast<DWORD>(r) != kOk) result = static_cast<DWORD>(r);
    }
    if (result == kOk) {
      VARIANT none;
      VariantInit(&none);
      r = 0;
      doJob(none, 0, &r);
      result = static_cast<DWORD>(r);
      if (read) read();
    }
    LONG closed = 0;
    closeJob(0, &closed);
    return result;
  }
};

// Option 2, the language, as the staged options server answers it to the kernel and the token
// modules; empty when it has none.
std::string StagedLanguage() {
  if (FAILED(CoInitialize(nullptr))) return {};
  std::string language;
  {
    (void)platform::RegisterProxyInterface(IID_IqemOptions);
    platform::ComPtr<IDispatch> options;
    if (SUCCEEDED(CoCreateInstance(CLSID_qemOptions, nullptr, CLSCTX_LOCAL_SERVER, IID_IqemOptions,
                                   options.PutVoid()))) {
      VARIANT value;
      VariantInit(&value);
      LONG result = 0;
      VARIANT args[3];  // reversed: result, value, id
      args[0].vt = VT_BYREF | VT_I4;
      args[0].plVal = &result;
      args[1].vt = VT_BYREF | VT_VARIANT;
      args[1].pvarVal = &value;
      args[2] = I4(2);
      DISPPARAMS params{args, nullptr, 3, 0};
      if (SUCCEEDED(options->Invoke(qem::options::kGetOption, IID_NULL, 0, DISPATCH_METHOD, &params,
                                    nullptr, nullptr, nullptr)) &&
          result > 0 && value.vt == VT_BSTR && value.bstrVal)
        language =
            platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
      VariantClear(&value);
    }
  }
  CoUninitialize();
  return language;
}

// The servers the road starts, found in this run's session (its XDG_RUNTIME_DIR): waited for
// until they end by themselves; any that outlive the wait are stopped and named.
bool AllServersEnded() {
  const auto deadline = std::chrono::steady_clock::now() + kEndWait;
  std::vector<std::pair<const char*, DWORD>> left;
  for (;;) {
    left.clear();
    for (const char* program : {"qemSEMx", "qemTray", "qemCFGo"})
      for (DWORD pid : platform::FindSessionProcesses(program)) left.emplace_back(program, pid);
    if (left.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const auto& [program, pid] : left) {
    std::fprintf(stderr, "qemdemo: %s (pid %u) still runs; stopped\n", program,
                 static_cast<unsigned>(pid));
    platform::EndProcess(pid, 1000);
  }
  return false;
}

// A program with its arguments, its output passed through: its exit code, -1 when it could not
// be run.
int RunProgram(const std::vector<std::string>& argv) {
  const qem::testing::CommandResult result = qem::testing::RunCommand(argv);
  std::fputs(result.output.c_str(), stdout);
  return result.exitCode;
}

// The time as the verification items give it, "YYYYMMDDhhmmssZ" (UTC).
std::string UtcText(std::time_t at) {
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[20];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
  return text;
}

// The test PKI's CAs publish their next revocation lists (openssl ca -gencrl over each CA's
// database), and they arrive in the staged installation's CRL folder, one folder per CA, named
// by their thisUpdate: the file names of the lists placed, empty when one could not be made.
std::vector<std::string> PublishLists(const std::string& pki, const std::string& stage,
                                      const std::string& runDir) {
  struct Ca {
    const char* folder;
    const char* name;   // certificate and key: <name>.pem, <name>.key
    const char* index;  // the CA's database of issued certificates; empty: none revoked
  };
  const Ca kCas[] = {{"ca1", "ca1", "ca1_index.txt"}, {"root_rsa", "root_rsa", ""}};
  const std::string name = UtcText(std::time(nullptr)) + ".crl";
  std::vector<std::string> placed;
  for (const Ca& ca : kCas) {
    const std::string db = runDir + "/ca_" + ca.folder;
    fs::create_directories(db);
    if (*ca.index)
      fs::copy_file(pki + "/" + ca.index, db + "/index.txt", fs::copy_options::overwrite_existing);
    else
      std::ofstream(db + "/index.txt").flush();
    std::ofstream(db + "/crlnumber") << "1000\n";
    std::ofstream(db + "/ca.cnf")
        << "[ca]\ndefault_ca = c\n[c]\ndatabase = " << db << "/index.txt\ncrlnumber = " << db
        << "/crlnumber\ndefault_md = sha256\ndefault_crl_days = 30\n"
           "crl_extensions = e\n[e]\nauthorityKeyIdentifier = keyid:always\n";
    const std::string pem = db + "/list.pem";
    const std::string target = stage + "/Data/CRLs/" + ca.folder + "/" + name;
    if (RunProgram({"openssl", "ca", "-batch", "-config", db + "/ca.cnf", "-gencrl", "-cert",
                    pki + "/" + ca.name + ".pem", "-keyfile", pki + "/" + ca.name + ".key", "-out",
                    pem}) != 0 ||
        RunProgram({"openssl", "crl", "-in", pem, "-outform", "DER", "-out", target}) != 0) {
      std::error_code ignored;
      fs::remove(target, ignored);
      return {};
    }
    placed.push_back(target);
  }
  return placed;
}

// A one-page PDF 1.4 with a classic cross-reference table.
std::string OnePagePdf() {
  std::string pdf = "%PDF-1.4\n";
  std::size_t offsets[3];
  const char* bodies[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"};
  for (int i = 0; i < 3; ++i) {
    offsets[i] = pdf.size();
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  return pdf + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
}

int Demo(const std::string& stage, const std::string& pki, const std::string& runDir) {
  // The stage's own registry; this run's runtime and profile folders.
  unsetenv("QEM_ROOT");
  setenv("XDG_RUNTIME_DIR", (runDir + "/runtime").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (runDir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (runDir + "/data").c_str(), 1);
  // A private pcscd needs a mount namespace (root); anybody else uses the system's service.
  const bool privatePcscd = geteuid() == 0 || !fs::exists("/run/pcscd/pcscd.comm");
  if (privatePcscd) setenv("PCSCLITE_CSOCK_NAME", (runDir + "/pcscd/pcscd.comm").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Headless: the start-up's pauses for the eye are skipped, the dialogs are answered by a script.
  setenv("QEM_KERNEL_PAUSE_MS", "0", 0);
  const std::string script = runDir + "/dialogs.txt";
  // The signature confirmation is confirmed, the verification's result dialog closed.
  std::ofstream(script) << "[dialog544]\nbutton=IDOK\n[dialog401]\nbutton=IDCANCEL\n"
                            "[dialog544]\nbutton=IDOK\n";
  setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
  fs::create_directories(runDir + "/runtime");
  fs::permissions(runDir + "/runtime", fs::perms::owner_all, fs::perm_options::replace);

  std::optional<qem::testing::PcscDaemon> pcscd;
  if (privatePcscd) pcscd.emplace(std::vector<qem::testing::PcscReaderLine>{});
  LONG initialised = 0;
  DWORD cardInfo = 0, signedFile = 0, verified = 0, exited = 0;
  DWORD preparedPdf = 0, signedPdfData = 0, embeddedPdf = 0;
  int opensslVerify = -1;
  bool pdfValid = false;
  std::vector<std::string> lists;
  std::string language, container, pinName;
  // The document to sign, in this run's folder.
  const std::string document = runDir + "/Angebot.txt";
  const std::string signature = document + ".p7s";
  std::ofstream(document) << "Angebot zur Ausschreibung 2026-17: Los 3, Rohbauarbeiten.\n";
  // The PDF to sign through the connector's PDF jobs: in, work and out folders of this run.
  const std::string pdfIn = runDir + "/pdf-in", pdfWork = runDir + "/pdf-work",
                    pdfOut = runDir + "/pdf-out";
  for (const std::string& folder : {pdfIn, pdfWork, pdfOut}) fs::create_directories(folder);
  std::ofstream(pdfIn + "/Angebot.pdf", std::ios::binary) << OnePagePdf();
  try {
    language = StagedLanguage();
    std::printf("option 2 (language) from the staged options server: \"%s\"\n", language.c_str());
    Connector connector(stage + "/qemCnn.so");
    initialised = connector.initialize(nullptr);
    std::printf("KAVR_InitializeAPI: 0x%08X\n", static_cast<unsigned>(initialised));
    // The soft token's key: the card report of its reader, asked until the card application
    // has registered the key and its PIN.
    const auto cardDeadline = std::chrono::steady_clock::now() + kCardWait;
    for (;;) {
      cardInfo = connector.Run(kJobCardInfo, {{kItemReaderName, kSoftReader}}, [&] {
        container = connector.Item(kItemContainer);
        pinName = connector.Item(kItemPinName);
      });
      if ((cardInfo == kOk && !container.empty() && !pinName.empty()) ||
          std::chrono::steady_clock::now() >= cardDeadline)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::printf("job 0x%04X (card report) on \"%s\": 0x%08X, container \"%s\", PIN \"%s\"\n",
                static_cast<unsigned>(kJobCardInfo), kSoftReader, static_cast<unsigned>(cardInfo),
                container.c_str(), pinName.c_str());
    // The detached signature of the document with that key (the confirmation is answered by
    // the dialog script; the soft token's PIN comes from its settings file).
    const std::time_t before = std::time(nullptr);
    signedFile = connector.Run(kJobSignFile, {{kItemInputFileName, document},
                                              {kItemContainer, container},
                                              {kItemSignatureFormat, kFormatDetached}});
    std::printf("job 0x%04X (sign file) on %s: 0x%08X, %s %s\n",
                static_cast<unsigned>(kJobSignFile), document.c_str(),
                static_cast<unsigned>(signedFile), signature.c_str(),
                fs::exists(signature) ? "written" : "missing");
    // The kernel's verification of that signature as of the time it was made. A revocation
    // list establishes a certificate's status only when issued after the time checked, so the
    // CAs publish their next lists once the signature exists; they are taken out again after.
    while (std::time(nullptr) <= before + 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lists = PublishLists(pki, stage, runDir);
    std::printf("revocation lists published: %zu\n", lists.size());
    verified = connector.Run(kJobVerifyFile, {{kItemInputFileName, document},
                                              {kItemSignatureFileName, signature},
                                              {kItemVerificationTime, UtcText(before)}});
    std::printf("job 0x%04X (verify file): 0x%08X%s\n", static_cast<unsigned>(kJobVerifyFile),
                static_cast<unsigned>(verified), verified == kValidSignature ? " (valid)" : "");
    // A PDF through the connector: pdfsealer prepares it (0x80010001, its data file), the
    // kernel signs the data file (0x2000, detached), pdfsealer embeds the signature (0x8001000F).
    std::string dataFile;
    preparedPdf = connector.Run(kJobPreparePdf,
                                {{"INPUTPATH", pdfIn}, {"TEMPPATH", pdfWork}, {"OUTPUTPATH", pdfOut},
                                 {"SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE"},
                                 {"SIG_TEMPLATE_FILE", pdfWork + "/none.cfg"},
                                 {"SIGNERNAME", "Erika Mustermann"}},
                                {{kItemInputFileName, std::string("Angebot.pdf")}},
                                [&] { dataFile = connector.Item(kItemDataFile); });
    std::printf("job 0x%08X (prepare PDF): 0x%08X, data file %s\n",
                static_cast<unsigned>(kJobPreparePdf), static_cast<unsigned>(preparedPdf),
                dataFile.c_str());
    if (preparedPdf == kOk)
      signedPdfData = connector.Run(kJobSignFile, {{kItemInputFileName, dataFile},
                                                   {kItemContainer, container},
                                                   {kItemSignatureFormat, kFormatDetached}});
    std::printf("job 0x%04X (sign the data file): 0x%08X\n", static_cast<unsigned>(kJobSignFile),
                static_cast<unsigned>(signedPdfData));
    if (signedPdfData == kOk)
      embeddedPdf = connector.Run(kJobEmbedPdf, {{kItemInputFileName, std::string("Angebot.pdf")}});
    std::printf("job 0x%08X (embed PDF): 0x%08X, %s/Angebot.pdf\n",
                static_cast<unsigned>(kJobEmbedPdf), static_cast<unsigned>(embeddedPdf),
                pdfOut.c_str());
    // The kernel's exit: the host ends, and with it the kernel's hold on tray and options.
    exited = connector.Run(kJobExit, {});
    std::printf("job 0x%04X (kernel exit): 0x%08X\n", static_cast<unsigned>(kJobExit),
                static_cast<unsigned>(exited));
    connector.release();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qemdemo: %s\n", e.what());
  }
  const bool ended = AllServersEnded();
  for (const std::string& list : lists) {
    std::error_code ignored;
    fs::remove(list, ignored);
  }
  std::printf("servers ended by themselves: %s\n", ended ? "yes" : "no");
  pcscd.reset();
  // A peer's word on the signature: openssl against the test PKI's root.
  if (fs::exists(signature)) {
    std::printf("openssl cms -verify:\n");
    opensslVerify =
        RunProgram({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", signature,
                    "-content", document, "-CAfile", pki + "/root_rsa.pem", "-out", "/dev/null"});
  }
  // poppler's word on the signed PDF.
  if (embeddedPdf == kOk) {
    const auto checked = qem::testing::RunCommand({"pdfsig", pdfOut + "/Angebot.pdf"});
    std::printf("pdfsig:\n%s", checked.output.c_str());
    pdfValid = checked.exitCode == 0 &&
               checked.output.find("Signature is Valid.") != std::string::npos &&
               checked.output.find("Total document signed") != std::string::npos;
  }
  return language == "deu" && initialised > 0 && preparedPdf == kOk && signedPdfData == kOk &&
                 embeddedPdf == kOk && pdfValid && cardInfo == kOk && !container.empty() &&
                 signedFile == kOk && verified == kValidSignature && opensslVerify == 0 &&
                 exited == kOk && ended
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qemdemo <staged installation> <test PKI folder>\n");
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "qemdemo-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("qemdemo: mkdtemp");
    return 1;
  }
  int rc = 1;
  try {
    rc = Demo(fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string(), pattern);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qemdemo: %s\n", e.what());
  }
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  return rc;
}
