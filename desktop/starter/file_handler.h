// CqemFileHandler: hands printed documents from the port folders' file lists to the viewer.
//
// The virtual printer's port monitor writes each document into its port folder and its path as a
// line of FileList.txt (FileList.loc locks the list). Every poll takes the new lines off the lists
// and opens each document in the viewer ("-temp" and the path as arguments of their own) or in
// the configured start program, after moving or copying it where qemFileHandler1.ini says.
//
// Only .pdf and .tif files inside the port folder are taken: a line naming anything else is taken
// off the list and noted in the debug log, never moved, copied, deleted or opened (the list is a
// file any program of the user can write). Used on the starter's one thread.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

class CqemFileHandler final {
 public:
  // The settings of qemFileHandler1.ini, after expansion.
  struct Settings {
    std::string copyFolder;    // "Copypath"; empty: no copying
    std::string startProgram;  // "StartApp"; empty: the viewer
    std::string listFolder;    // "Mappath"; empty: each port folder holds its own list
    bool userFolders = false;  // "Userprofile" is "yes"
    bool deleteOnStartup = false;
  };

  // The starter's one handler.
  static CqemFileHandler& Instance();

  // Reads the settings beside the starter (settingsFolder), deletes the port folders' PDF files
  // when configured, and arms the poll timer of the calling thread (pollMs, 1000 normally).
  void Initialize(const std::string& settingsFolder, unsigned pollMs = 1000);
  // Stops the poll timer.
  void Stop() noexcept;

  // One pass over every port folder (the poll timer's work).
  void Poll();

  // Opens the document in the viewer or the start program; a failed start is not reported.
  void RunViewer(const std::string& path) const;

  // Copies or moves source to target. With overwrite a copy may replace the target; without,
  // an existing target makes the next free name "doc (1).pdf", "doc (2).pdf", ... (at most 999
  // tries); a target without a dot gives false. True when a file was copied or moved; the
  // target's final path in finalTarget.
  static bool CopyOrMove(const std::string& source, const std::string& target, bool overwrite,
                         bool move, std::string* finalTarget = nullptr);

  // Expands the first %VARIABLE% of a setting (%PERSONAL%, %VARENTEK%, %USERNAME%); when
  // createFolders and text follows the variable, its folders are made under the variable's
  // value.
  static std::string ExpandFirstVariable(const std::string& text, bool createFolders);

  const Settings& GetSettings() const noexcept { return m_settings; }
  const std::vector<std::string>& PortFolders() const noexcept { return m_portFolders; }
  const std::string& ViewerPath() const noexcept { return m_viewerPath; }

 private:
  static void CALLBACK PollTimer(HWND window, UINT message, UINT_PTR id, DWORD time);

  void ReadSettings(const std::string& settingsFolder);
  void Rebuild();
  // Takes the new lines off the list of the port folder, appends them to the current files.
  void TakeNewEntries(const std::string& portFolder);
  std::vector<std::string> Filter(const std::string& portFolder, const std::string& text,
                                  std::vector<std::string>& taken) const;
  bool Acceptable(const std::string& portFolder, const std::string& path) const;
  void CleanUp();
  void DeleteAtStart();

  Settings m_settings;
  std::string m_viewerPath;
  std::vector<std::string> m_portFolders;
  std::vector<std::string> m_currentFiles;
  bool m_bCleanUpDone = false;
  unsigned m_pollMs = 1000;
  UINT_PTR m_timer = 0;
};
