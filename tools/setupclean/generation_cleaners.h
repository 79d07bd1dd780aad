// The cleaners of product generations 2 and 3, and of the edition made for Quorel.
#pragma once

#include "tools/setupclean/cleaner.h"

namespace setupclean {

class KAVR2Cleaner final : public Cleaner {
 public:
  KAVR2Cleaner();
  void Clean();

  void RemoveProgramGroup() override;
  void RemoveSuitePrinters() override;
  void RemoveSystemDlls() override;

  void UnregisterServerPrograms();
  void RemoveCspRegistration();
  void RemoveSharedDataFolder();
  void RemoveRegistryEntries();
};

class KAVR3Cleaner final : public Cleaner {
 public:
  KAVR3Cleaner();
  void Clean();

  void RemoveSystemDlls() override;

  void UnregisterServerPrograms();
  // Every profile's ".kavr" folder, as far as the profile's owner owns it; links stay unfollowed.
  void RemoveProfileFolders();
  void RemoveDesktopLinks();
  void RemoveRegistryEntries();
};

class QUORELCleaner final : public Cleaner {
 public:
  QUORELCleaner();
  void Clean();

  void RemoveSuitePrinters() override;
};

// The full clean-up: generation 2, generation 3, the reader plug-in folders, the Quorel edition.
void CleanAllGenerations();

}  // namespace setupclean
