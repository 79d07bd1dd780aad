// COM and DLL registrations (Cleaner slots 8 to 10).
#include "tools/setupclean/com_registration.h"

#include "platform/os/file.h"
#include "platform/os/path.h"
#include "platform/os/registry.h"
#include "tools/setupclean/cleaner.h"
#include "tools/setupclean/removal_primitives.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

// Removes COM classes by ProgID and unregisters the suite's libraries in the system folder.
// RemoveComRegistration follows the values from the ProgID key to the class key and on to the
// AppID and type-library keys, and deletes the ProgID key last. The Cleaner methods walk a fixed
// library table, skip 64-bit entries on a 32-bit build, and unregister each library before its
// files go. Results of registry deletions are ignored, so a key that is already missing does not
// stop the run.
constexpr const char* kClasses = "SOFTWARE\\Classes\\";

// Empty for a missing value, one that is not REG_SZ, or one too long for the buffer. An empty
// valueName reads the key's default value.
std::string ReadText(const std::string& path, const char* valueName) {
  char value[MAX_PATH + 1] = "";
  DWORD size = sizeof value - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, path.c_str(), valueName, RRF_RT_REG_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS)
    return {};
  return value;
}

void DeleteTree(const std::string& path) {
  static_cast<void>(RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str()));
}

// Full access is asked for, so a key that may not be changed counts as missing.
bool KeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

struct SystemDll {
  const char* name;
  bool is64;
};
constexpr SystemDll kSystemDlls[] = {
    {"qemSCMD.dll", false},  {"qemp11.dll", false},  {"qemSHX.dll", false},
    {"qemSCMD64.dll", true}, {"qemSHX64.dll", true},
};

}  // namespace

void RemoveComRegistration(const std::string& progId) {
  if (progId.empty() || progId.find('\\') != std::string::npos) return;
  const std::string progIdKey = kClasses + progId;
  if (!KeyExists(progIdKey)) return;
  const std::string clsid = ReadText(progIdKey + "\\CLSID", "");
  const std::string classKey = std::string(kClasses).append("CLSID\\").append(clsid);
  // An empty CLSID would make classKey the whole CLSID branch, and a backslash could reach a key
  // further down, so neither may get to DeleteTree. AppID and TypeLib get the same test.
  if (!clsid.empty() && clsid.find('\\') == std::string::npos && KeyExists(classKey)) {
    const std::string appId = ReadText(classKey, "AppID");
    if (!appId.empty() && appId.find('\\') == std::string::npos)
      DeleteTree(std::string(kClasses) + "AppID\\" + appId);
    const std::string typeLib = ReadText(classKey + "\\TypeLib", "");
    if (!typeLib.empty() && typeLib.find('\\') == std::string::npos)
      DeleteTree(std::string(kClasses) + "TypeLib\\" + typeLib);
    // Deleted only now, because AppID and TypeLib were read from it. A second ProgID naming the
    // same class then finds no class key and loses just its own key.
    DeleteTree(classKey);
  }
  DeleteTree(progIdKey);
}

std::string NativeSystemFolder() {
  char folder[MAX_PATH] = "";
  return GetSystemDirectoryA(folder, sizeof folder) ? std::string(folder) : std::string();
}

void Cleaner::UnregisterDll(const std::string& path, bool is64) {
  if (is64 && !Is64()) return;
  UnregisterDllAndWait(path);
}

void Cleaner::RemoveSystemDlls() {
  for (const auto& dll : kSystemDlls) UnregisterAndDeleteSystemDll(dll.name, dll.is64);
}

void Cleaner::UnregisterAndDeleteSystemDll(const std::string& fileName, bool is64) {
  if (is64 && !Is64()) return;
  const std::string system = NativeSystemFolder();
  if (system.empty()) return;
  const std::string path = OurLibrary(system + "/" + fileName);
  // The files go only once the unregistration has ended (or reached its limit).
  UnregisterDllAndWait(path);
  DeleteFileOrSchedule(path);
  DeleteFileOrSchedule(path + ".sig");
}

}  // namespace setupclean
