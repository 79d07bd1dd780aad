// Set-up steps selected by command-line switches.
#include "tools/setupclean/setup_steps.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/os/shell_execute.h"
#include "tools/setupclean/autostart_entries.h"
#include "tools/setupclean/cleaner.h"
#include "tools/setupclean/com_registration.h"
#include "tools/setupclean/folder_functions.h"
#include "tools/setupclean/generation_cleaners.h"
#include "tools/setupclean/p11kit_module.h"
#include "tools/setupclean/printers.h"
#include "tools/setupclean/process_killer.h"
#include "tools/setupclean/removal_primitives.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

constexpr const char* kRunValueSemr = platform::kStarterAutostartName;

// A step with no Linux meaning: accepted, and it says so.
void NothingHere(const char* what) { Say(std::string(what) + ": nothing to do on this system"); }

// "a\b" in the .reg import format: every backslash doubled, in double quotes.
std::string RegText(const std::string& folder) {
  std::string text = "\"";
  for (char c : folder) {
    if (c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

void MakeFolder(const std::string& folder) { CreateDirectoryA(folder.c_str(), nullptr); }

// Run-and-wait with report: the command line, then its exit code in eight hex digits. The
// command line is told once, by the run's own trace line before the start.
void RunAndReport(const std::string& commandLine) {
  if (const auto code = RunCommandAndWait(commandLine)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(*code));
    Say(hex);
  }
}

void InstallKernel(const StepContext& c) {
  const std::string& p = c.programFolder;
  const std::string& d = c.sharedDataFolder;
  RegisterDll(c.system32Folder, p + "qemJob.dll");
  if (c.is64) RegisterDll(c.systemFolder, p + "qemJob64.dll");
  MakeFolder(d);
  GrantFullAccess(d);
  MakeFolder(d + "Data/");
  MakeFolder(p + "Data/");
  GrantFullAccess(p + "Data/");
  for (const char* file : {"qemAlgCat.ini", "qemAlgCat.ini.sig", "qemBC.ini", "qemCertCRL.ini",
                           "qemCertCRL.ini.sig", "qemECC.ini", "qemECC.ini.sig", "qemOID.ini",
                           "qemOID.ini.sig", "qemSO.ini", "qemSOL.ini"}) {
    std::error_code error;
    if (std::filesystem::exists(p + "Data/" + file, error)) GrantFullAccess(p + "Data/" + file);
  }
  const std::string options = p + "qemOptions.reg";
  {
    // The import wants the format's first line; the entries below keep it in place.
    std::ofstream(options, std::ios::trunc) << "Windows Registry Editor Version 5.00\r\n\r\n";
  }
  const struct {
    const char* section;
    std::string value;
  } kEntries[] = {
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox", p},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000030", d + "Data/CRLs/"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000031", d + "Data/PKDs/"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000032", d + "Data/CTLs/"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000034", d + "Data/CERs/"},
  };
  bool first = true;
  for (const auto& entry : kEntries) {
    WritePrivateProfileStringA(entry.section, first ? "\"InstallDir\"" : "\"Value\"",
                               RegText(entry.value).c_str(), options.c_str());
    first = false;
  }
  GrantFullAccess(options);
  ImportRegFile(c.system32Folder, options);
  RegisterDll(c.system32Folder, p + "qemDsgn.dll");
  RegisterDll(c.system32Folder, p + "qemProxyHelper.dll");
  for (const char* program : {"qemCFGo.exe", "qemSEMx.exe", "qemTray.exe", "qemFileHandler.exe"})
    RegisterServerAndWait(p + program);
  CopyFileTo(OurLibrary(p + "qemP11.dll"), OurLibrary(c.system32Folder + "qemP11.dll"), false);
  HKEY policy = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Microsoft\\Windows\\ScPnP", 0,
                    KEY_WRITE | KEY_WOW64_32KEY, &policy) == ERROR_SUCCESS) {
    const DWORD off = 0;
    RegSetValueExA(policy, "EnableScPnP", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off),
                   sizeof off);
    RegCloseKey(policy);
  }
  SetRunEntry(kRunValueSemr, "\"" + p + "qemSEMr.exe\" -a");
}

void RemoveKernelRunEntry(const StepContext& c) {
  if (c.switches.Has("-sisk25")) return;  // installed in this run: the entry stays
  DeleteRunEntry(kRunValueSemr);
}

void Toolbar(const StepContext&) { NothingHere("-sitb25"); }
// PKCS#11 applications find the module through p11-kit's registry, not a system folder; no
// ".sig" file goes with it (p11-kit checks none).
void CopyP11(const StepContext& c) {
  static_cast<void>(WriteP11KitModule(OurLibrary(c.programFolder + "qemP11.dll"), false));
}
void DeleteP11(const StepContext&) { static_cast<void>(RemoveP11KitModule()); }

void RemoveUninstallEntries(const StepContext&) {
  for (const char* name : {"Varentek Adobe Plugin", "Varentek Producer", "Varentek Shell Extension",
                           "Varentek Signature Kernel", "Varentek Smartcard Minidriver"})
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                      "", name);
}

void KillSuite(const StepContext& c) { CqemKillSuiteProcesses(c.programFolder, 0); }
void ShellExtension(const StepContext&) { NothingHere("-sishx/-sushx"); }

void CryptoProvider(const StepContext& c) {
  if (c.switches.Has("-sicsp")) NothingHere("CertPropSvc");
  RunAndReport(RegistrationCommand(c.programFolder + "qemcsp.dll", c.switches.Has("-sucsp")));
}

// The minidriver's purpose, the cards for every application, is the same module file here; it
// replaces an earlier one as the minidriver's copy does. The certificate propagation service and
// the Run entry of the certificate registration have no counterpart (the kernel registers the
// certificates itself when a card comes).
void Minidriver(const StepContext& c) {
  if (c.switches.Has("-siscmd")) {
    NothingHere("CertPropSvc");
    static_cast<void>(WriteP11KitModule(OurLibrary(c.programFolder + "qemP11.dll"), true));
  } else {
    static_cast<void>(RemoveP11KitModule());
  }
}

void PdfPrinter(const StepContext& c) {
  RemoveProducerPrinters(c.is64, c.programFolder);
  if (!c.switches.Has("-suprod")) NothingHere("-siprod (printer installation)");
}

void StartProgram(const std::string& path) {
  Say(path);
  ShellExecuteA(nullptr, nullptr, OurProgram(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void StartSemr(const StepContext& c) { StartProgram(c.programFolder + "qemSEMr.exe"); }
void StartFileHandler(const StepContext& c) {
  StartProgram(c.programFolder + "qemFileHandler1.exe");
}
void ReaderPluginIn(const StepContext&) { NothingHere("-siadbe"); }
void ReaderPluginOut(const StepContext&) { NothingHere("-suadbe"); }
void DpsService(const StepContext& c) {
  if (c.switches.Has("-sidps")) NothingHere("-sidps");
}
void FullClean(const StepContext&) { CleanAllGenerations(); }

}  // namespace

StepContext MakeStepContext(const SwitchLine& switches) {
  StepContext context;
  context.programFolder = WithSlash(GetProgramFolderPath());
  std::string common;
  GetCommonAppDataFolder(common);
  context.sharedDataFolder = common.empty() ? std::string() : WithSlash(common) + "Varentek/";
  context.systemFolder = WithSlash(NativeSystemFolder());
  context.system32Folder = context.systemFolder;
  context.is64 = IsNative64Bit();
  context.switches = switches;
  return context;
}

const std::vector<SetupStep>& SetupSteps() {
  static const std::vector<SetupStep> kSteps = {
      {{"-sisk25"}, InstallKernel},
      {{"-susk25"}, RemoveKernelRunEntry},
      {{"-sitb25"}, Toolbar},
      {{"-sip11"}, CopyP11},
      {{"-sup11"}, DeleteP11},
      {{"-scmmp"}, RemoveUninstallEntries},
      {{"-sxkill"}, KillSuite},
      {{"-sishx", "-sushx"}, ShellExtension},
      {{"-sicsp", "-sucsp"}, CryptoProvider},
      {{"-siscmd", "-suscmd"}, Minidriver},
      {{"-siprod", "-suprod"}, PdfPrinter},
      {{"-sxsemr"}, StartSemr},
      {{"-sxfh1"}, StartFileHandler},
      {{"-siadbe"}, ReaderPluginIn},
      {{"-suadbe"}, ReaderPluginOut},
      {{"-sidps", "-sudps"}, DpsService},
      {{"-sclean"}, FullClean},
  };
  return kSteps;
}

std::vector<std::string> RunSetupSteps(const StepContext& context) {
  std::vector<std::string> ran;
  for (const SetupStep& step : SetupSteps()) {
    // The step is named by the switches given for it ("-sucsp" alone is no "-sicsp").
    std::string given;
    for (const char* name : step.switches)
      if (context.switches.Has(name)) given.append(given.empty() ? "" : " ").append(name);
    if (given.empty()) continue;
    Say("Step " + given);
    step.run(context);
    ran.push_back(given);
  }
  return ran;
}

}  // namespace setupclean
