// Cleaner: the base of the three product-generation cleaners, its eleven operations in slot order,
// and the lookups of a generation's installation folder.
#pragma once

#include <string>

namespace setupclean {

// One local printer as the removal sees it: queue name and driver (make and model) name.
struct PrinterRecord {
  std::string name;
  std::string driver;
};

class Cleaner {
 public:
  // folderName: the generation's folder below the program files and the programs menu
  // ("Varentek", ...); installFolder: its lookup's answer (may be empty).
  Cleaner(std::string installFolder, const std::string& folderName);
  Cleaner(const Cleaner&) = delete;
  Cleaner& operator=(const Cleaner&) = delete;
  virtual ~Cleaner() = default;

  // Removes the installation folder tree; nothing when the folder is empty, protected, or
  // neither the generation's own folder below the program files nor marked as an installation.
  virtual void RemoveInstallFolder();
  // Removes the program group folder (a folder, never through a link).
  virtual void RemoveProgramGroup();
  // Removes the local printers whose driver is one of the suite's own drivers (exact names).
  virtual void RemoveSuitePrinters();
  // Removes the local printers whose driver name is exactly driverName.
  virtual void RemovePrintersByDriver(const std::string& driverName);
  // Purges the printer's jobs and deletes the queue.
  virtual void RemovePrinter(const PrinterRecord& printer);
  // Removes the smart-card registrations naming the suite's minidriver (either name).
  virtual void RemoveSmartCardRegistrations();
  // Deletes one card registration key.
  virtual void RemoveSmartCardKey(const std::string& cardName);
  // Unregisters one library through the registration helper and waits, within the limit.
  virtual void UnregisterDll(const std::string& path, bool is64);
  // Unregisters and deletes the suite's libraries in the system folders.
  virtual void RemoveSystemDlls();
  // Unregisters one library of the system folder, then deletes it and its ".sig" file.
  virtual void UnregisterAndDeleteSystemDll(const std::string& fileName, bool is64);

  const std::string& InstallFolder() const { return m_installFolder; }
  const std::string& ProgramGroupFolder() const { return m_programGroupFolder; }
  bool Is64() const { return m_is64; }

 protected:
  // The install folder with a trailing '/' (empty stays empty), for names appended to it.
  std::string InInstallFolder(const std::string& name) const;

 private:
  bool m_is64;
  std::string m_installFolder;
  std::string m_expectedRoot;  // program files + the generation's folder name
  std::string m_programGroupFolder;
};

// InstallDir of HKLM\SOFTWARE\Quillbox (generation 2, Quorel) or HKLM\SOFTWARE\Varentek
// (generation 3) as stored; when the key is missing, the generation's folder below the program
// files when it is a folder; else empty.
std::string GetKavr2InstallFolder();
std::string GetKavr3InstallFolder();
std::string GetQuorelInstallFolder();

// The folder names of the three generations.
inline constexpr const char* kKavr2FolderName = "Varentek";
inline constexpr const char* kKavr3FolderName = "Varentek Middleware Version 3";
inline constexpr const char* kQuorelFolderName = "Quorel Penwick";

// The program-files folder followed by the folder name.
std::string ProgramFilesFolder(const std::string& folderName);

// Is the native processor 64-bit (AMD64 on Windows).
bool IsNative64Bit();

}  // namespace setupclean
