// CqemTsaChooser: the logic of the TSA chooser (dialog 1025) that the widget and the tests
// drive: the authorities offered, the saved choice, the selection and the select button.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modules/timestamp/qem4TSP1/tsa_entry.h"

class CqemTspSettings;

// The options the chooser reads and writes (option 2 the language, 0x70 the saved choice in
// use). The module's implementation goes through its options client; tests give their own.
class CqemTsaChooserOptions {
 public:
  virtual ~CqemTsaChooserOptions() = default;
  virtual std::string Get(unsigned id) = 0;  // empty when missing or unreadable
  virtual void Set(unsigned id, const std::string& text) = 0;
  virtual void Save() = 0;
};

class CqemTsaChooser final {
 public:
  static constexpr const char* kSavedSection = "TSP1";
  static constexpr const char* kDefaultSection = "Default";
  // Language texts of the dialog.
  static constexpr unsigned kTextTitle = 5048;
  static constexpr unsigned kTextIssuer = 5134;
  static constexpr unsigned kTextSelect = 10301;
  static constexpr unsigned kTextCancel = 102;

  CqemTsaChooser(const CqemTspSettings& settings, std::string moduleFolder,
                 CqemTsaChooserOptions& options);

  // Every section of qem4TSP0.ini in file order but "Default" (exactly) whose Module and URL
  // are set and whose module file exists and can be read; TSP1 too.
  void LoadEntries();
  const std::vector<CqemTsaEntry>& Entries() const noexcept { return m_entries; }

  // The saved choice when option 0x70 is "1" and section TSP1 has Module and URL (name and
  // display name empty): the dialog is then never shown.
  std::optional<CqemTsaEntry> SavedChoice();

  // The text of check box 1008 for option 2 ("deu", "eng", "ita"; else "Default").
  std::string DefaultBoxText();

  // Selection of a combo text: the first entry whose name, else whose display name, equals it
  // becomes the choice; false (no change) when none does.
  bool Select(const std::string& shownText);
  const CqemTsaEntry& Choice() const noexcept { return m_choice; }
  void SetChoice(CqemTsaEntry choice) { m_choice = std::move(choice); }

  // The select button: with the box ticked the choice is written to section TSP1 (Module, URL,
  // Displayname "Default"), option 0x70 set to "1" and the options saved.
  void Confirm(bool useAsDefault);

  // Width of the dialog window for the widest URL (B.7): w = widest + 15 (0 without entries);
  // (clientWidth when at least w, else w) + 40.
  static int WindowWidth(int clientWidth, int widestUrl, bool anyEntry);

 private:
  const CqemTspSettings& m_settings;
  std::string m_folder;
  CqemTsaChooserOptions& m_options;
  std::vector<CqemTsaEntry> m_entries;
  CqemTsaEntry m_choice;
};
