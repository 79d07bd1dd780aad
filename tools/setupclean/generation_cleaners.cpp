// Clean-up runs per product generation, with their registry lists.
#include "tools/setupclean/generation_cleaners.h"

#include "platform/os/ownership.h"
#include "platform/os/path.h"
#include "platform/os/registry.h"
#include "tools/setupclean/autostart_entries.h"
#include "tools/setupclean/card_registrations.h"
#include "tools/setupclean/com_registration.h"
#include "tools/setupclean/folder_functions.h"
#include "tools/setupclean/printers.h"
#include "tools/setupclean/process_killer.h"
#include "tools/setupclean/removal_primitives.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

// Runs the clean-up of each product generation as a fixed sequence of steps built on the Cleaner
// base. Each Clean stops the running programs first, unregisters libraries (and server programs,
// where the generation has that step) while their files still exist, and only then deletes the
// installation folder. The registry keys that hold the installation path go in the last step.
// CleanAllGenerations builds and runs one cleaner after another, so what one run deletes affects
// the folder lookup of the next.
constexpr const char* kProviders = "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider";

void DeleteTree(HKEY root, const std::string& path) {
  static_cast<void>(RegDeleteTreeA(root, path.c_str()));
}

// A Run value: the autostart entry and the registry value.
void DeleteRunValue(const char* name) { DeleteRunEntry(name); }

// Lists names with and without a version suffix, because each ProgID has its own key and
// RemoveComRegistration deletes just the one it is given.
constexpr const char* kKavr2ProgIds[] = {
    "Quillbox.DesignO",        "Quillbox.Container", "Quillbox.DesignO.1",  "Quillbox.FileHandlerO",
    "Quillbox.FileHandlerO.1", "Quillbox.Job",       "Quillbox.Job.1",      "Quillbox.Job1",
    "Quillbox.Job1.1",         "Quillbox.OptionsO",  "Quillbox.OptionsO.1", "Quillbox.SendMail",
    "Quillbox.SendMail.1",     "Quillbox.TrayO",     "Quillbox.TrayO.1",    "QemSHXx.qemSHXxImpl",
    "QemSHXx.qemSHXxImpl.1"};

}  // namespace

// ---- generation 2

KAVR2Cleaner::KAVR2Cleaner() : Cleaner(GetKavr2InstallFolder(), kKavr2FolderName) {}

void KAVR2Cleaner::Clean() {
  for (const char* name : {"qemCFGO.exe", "qemFileHandler1.exe", "qemFileHandler 1.exe",
                           "qemRegCert64.exe", "qemSEMr.exe", "qemSEMx.exe", "qemTray.exe"})
    KillProcessesByName(InstallFolder(), name);
  // This and the next step need the libraries and programs in the installation folder, so both
  // must stay ahead of RemoveInstallFolder.
  RemoveSystemDlls();
  UnregisterServerPrograms();
  RemoveSuitePrinters();
  RemoveSmartCardRegistrations();
  RemoveCspRegistration();
  RemoveInstallFolder();
  RemoveProgramGroup();
  RemoveSharedDataFolder();
  // Last, because it deletes the key that holds InstallDir. If a run breaks off earlier, the next
  // one can still look the folder up.
  RemoveRegistryEntries();
}

void KAVR2Cleaner::RemoveProgramGroup() {
  Cleaner::RemoveProgramGroup();
  // The Startup link "Varentek AutoStart.lnk" has no Linux form (no .lnk files here).
}

void KAVR2Cleaner::RemoveSuitePrinters() {
  Cleaner::RemoveSuitePrinters();
  // The spooler's driver files have no Linux form: CUPS keeps drivers as the queues' PPDs.
}

void KAVR2Cleaner::RemoveSystemDlls() {
  // The base handles the system folder, deleting files as well. The libraries below are only
  // unregistered here; their files go with the installation folder.
  Cleaner::RemoveSystemDlls();
  if (Is64()) UnregisterDll(InInstallFolder("qemJob64.dll"), true);
  for (const char* dll : {"qemJob.dll", "qemDsgn.dll", "qemProxyHelper.dll"})
    UnregisterDll(InInstallFolder(dll), false);
}

void KAVR2Cleaner::UnregisterServerPrograms() {
  // With no known installation folder InInstallFolder gives an empty path, and
  // StartUnregisterServer then does nothing.
  for (const char* program :
       {"qemSHXx.exe", "qemFileHandler.exe", "qemSEMx.exe", "qemCFGo.exe", "qemTray.exe"})
    StartUnregisterServer(InInstallFolder(program));
}

void KAVR2Cleaner::RemoveCspRegistration() {
  DeleteTree(HKEY_LOCAL_MACHINE, std::string(kProviders).append("\\Quillbox CSP"));
  const char* type271 = "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider Types\\Type 271";
  char name[MAX_PATH + 1] = "";
  DWORD size = sizeof name - 1;
  // The provider type key can belong to another provider, so it goes only when its Name contains
  // "Quillbox Base CSP". A missing or unreadable Name leaves the key in place.
  if (RegGetValueA(HKEY_LOCAL_MACHINE, type271, "Name", RRF_RT_REG_SZ, nullptr, name, &size) ==
          ERROR_SUCCESS &&
      std::string(name).find("Quillbox Base CSP") != std::string::npos)
    DeleteTree(HKEY_LOCAL_MACHINE, type271);
}

void KAVR2Cleaner::RemoveSharedDataFolder() {
  const std::string common = GetCommonAppDataPath();
  if (common.empty()) return;
  // The data goes first, so that the test below can find the parent empty. If "Varentek" holds
  // just "Data", both go; with a second entry beside it, the parent stays.
  DeleteTreeSilently(common + "/Varentek/Data");
  // The maker's folder goes only when nothing else of the maker's is left in it.
  if (IsFolderEmpty(common + "/Varentek")) DeleteTreeSilently(common + "/Varentek");
}

void KAVR2Cleaner::RemoveRegistryEntries() {
  HKEY software = nullptr;
  // The list below is relative to this handle, which was opened on the 32-bit view, so the
  // deletions apply to that view.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                    &software) == ERROR_SUCCESS) {
    for (const char* key : {"Quillbox", "QuillboxUninstall",
                            "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varentek Tessiro",
                            "Microsoft\\Windows\\CurrentVersion\\Run\\Varentek_SEMr",
                            "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillbox"})
      static_cast<void>(RegDeleteTreeA(software, key));
    RegCloseKey(software);
    DeleteRunValue("Varentek Zertifikatsregistrierung");
    DeleteRunValue("Varentek_SEMr");
  }
  // From here on the steps run whether or not the SOFTWARE key could be opened.
  DeleteRunValue("Varentek Zertifikatsregistrierung");
  DeleteRunValue("Varentek RegCert");
  DeleteTree(HKEY_CLASSES_ROOT, "Applications\\qemView.exe");
  // When several of these names share a class, the first one removes the class keys and the others
  // lose just their ProgID keys.
  for (const char* progId : kKavr2ProgIds) RemoveComRegistration(progId);
}

// ---- generation 3

KAVR3Cleaner::KAVR3Cleaner() : Cleaner(GetKavr3InstallFolder(), kKavr3FolderName) {}

// Follows the same order as generation 2, but has no smart-card or provider step, and clears the
// user profiles after the folders.
void KAVR3Cleaner::Clean() {
  KillProcessesByName(InstallFolder(), "qemBootLoader.exe");
  KillProcessesByName(InstallFolder(), "qemSEMr.exe");
  RemoveSystemDlls();
  UnregisterServerPrograms();
  RemoveSuitePrinters();
  RemoveInstallFolder();
  RemoveProgramGroup();
  RemoveProfileFolders();
  RemoveDesktopLinks();
  RemoveRegistryEntries();
}

void KAVR3Cleaner::RemoveSystemDlls() {
  // The base part must be called here, since this override replaces it and the system folder would
  // otherwise be left out.
  Cleaner::RemoveSystemDlls();
  // The 64-bit shell extension has no Linux form (no shell extensions here).
  for (const char* dll :
       {"exec\\PDFParser.dll", "exec\\qemcsp.dll", "exec\\qemcspx.dll", "oeapiinitcom.dll",
        "oecom.dll", "oestore.dll", "PDFParser.dll", "PdfSecureAPI.dll", "PdfValidatorAPI.dll"})
    UnregisterDll(InInstallFolder(dll), false);
}

void KAVR3Cleaner::UnregisterServerPrograms() {
  for (const char* program : {"exec\\qemSHXx.exe", "exec\\qemFileHandler.exe"})
    StartUnregisterServer(InInstallFolder(program));
}

void KAVR3Cleaner::RemoveProfileFolders() {
  for (const std::string& profile : ListProfileFolders()) {
    // As root, a user's ".kavr" may point anywhere: only what that user owns goes.
    const auto owner = platform::FileOwner(profile);
    // A profile without a known owner is skipped: an empty owner would lift the restriction in
    // DeleteTreeSilently and remove entries of any user.
    if (owner) DeleteTreeSilently(profile + "/.kavr", owner);
  }
}

void KAVR3Cleaner::RemoveDesktopLinks() {
  // "Varentek Middleware Version 3.lnk" links have no Linux form (no .lnk files here).
}

void KAVR3Cleaner::RemoveRegistryEntries() {
  DeleteTree(HKEY_CURRENT_USER, "Software\\Classes\\Applications\\qemView.exe");
  DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\Applications\\qemView.exe");
  DeleteTree(HKEY_LOCAL_MACHINE,
             "SOFTWARE\\Classes\\Installer\\Products\\98860535668604F40A9E3E5595CAD233");
  DeleteRunValue("Varentek Middleware Version 3");
  // Holds the InstallDir that GetKavr3InstallFolder reads, so it must not go before the cleaner
  // has been constructed.
  DeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varentek");
  DeleteTree(HKEY_CURRENT_USER, "SOFTWARE\\Varentek");
  DeleteTree(HKEY_CURRENT_USER, "SOFTWARE\\Quillbox");
  RemoveComRegistration("Varentek.FileHandlerO");
  RemoveComRegistration("Varentek.FileHandlerO.1");
}

// ---- the Quorel edition

QUORELCleaner::QUORELCleaner() : Cleaner(GetQuorelInstallFolder(), kQuorelFolderName) {}

void QUORELCleaner::Clean() {
  for (const char* name : {"qemCFGO.exe", "qemFileHandler1.exe", "qemFileHandler 1.exe",
                           "qemSEMr.exe", "qemSEMx.exe", "qemTray.exe"})
    KillProcessesByName(InstallFolder(), name);
  // The qualified name calls the base version directly, so an override added to this class would
  // not run here. This edition unregisters no libraries from its installation folder.
  Cleaner::RemoveSystemDlls();
  RemoveInstallFolder();
  RemoveProgramGroup();
  for (const char* provider : {"Quorel Penwick Base CSP", "Quorel Penwick CSP"})
    DeleteTree(HKEY_LOCAL_MACHINE, std::string(kProviders).append("\\").append(provider));
  // Reaches the override below, which adds this edition's own two drivers to the suite's.
  RemoveSuitePrinters();
  for (const char* key : {"SOFTWARE\\Quillbox", "SOFTWARE\\QuillboxUninstall",
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillbox",
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\QuillboxCFGpdf",
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\QuillboxCFGpdf1"})
    DeleteTree(HKEY_LOCAL_MACHINE, key);
}

void QUORELCleaner::RemoveSuitePrinters() {
  Cleaner::RemoveSuitePrinters();
  // The base removes printers by the suite's driver names; these two are matched exactly, so a
  // driver name with any extra text is kept.
  RemovePrintersByDriver("Quorel TIFF Producer Driver");
  RemovePrintersByDriver("Quorel PDF Producer Driver");
}

// ---- the full clean-up

void CleanAllGenerations() {
  {
    // The constructor reads the installation folder, so each cleaner is created only when its turn
    // comes and sees the registry as the earlier runs left it.
    KAVR2Cleaner cleaner;
    cleaner.Clean();
  }
  {
    KAVR3Cleaner cleaner;
    cleaner.Clean();
  }
  // The list may name a folder twice; the second call finds nothing there, and its false result is
  // ignored.
  for (const std::string& folder : CollectReaderPluginFolders()) DeleteTreeSilently(folder);
  {
    // Generation 2 has already deleted the 32-bit "SOFTWARE\Quillbox" key that this lookup reads.
    // Once that key is gone, the folder comes from the fallback, "Quorel Penwick" below the
    // program files, or is empty when there is no such folder.
    QUORELCleaner cleaner;
    cleaner.Clean();
  }
}

}  // namespace setupclean
