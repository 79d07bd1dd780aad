// CqemShellHandlerBinding: the shell handler qemSHX beside the program and its three entries.
//
// Bound only when all three entries exist; otherwise the library is freed and nothing is bound.
// A fourth, SetHandlerLanguage, is used when the library has it.
// The command message table holds the values of the registered drop-target messages by index.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/os/types.h"
#include "platform/suite/shellhandler/shell_handler_commands.h"
#include "platform/ui/ui_types.h"

class CqemShellHandlerBinding final {
 public:
  using Table = std::array<std::uint32_t, qem::shellhandler::kCommandTableSize>;

  CqemShellHandlerBinding();
  ~CqemShellHandlerBinding();
  CqemShellHandlerBinding(const CqemShellHandlerBinding&) = delete;
  CqemShellHandlerBinding& operator=(const CqemShellHandlerBinding&) = delete;

  // Loads the library from the folder; true when bound.
  bool Load(const std::string& folder);
  bool IsBound() const noexcept { return m_init != nullptr; }
  const Table& Commands() const noexcept { return m_table; }
  // The table index of a command number; -1 when it is none (0 never matches).
  int IndexOf(std::uint32_t command) const noexcept;

  // The handler's menu and messages in the language of that code ("deu", "eng"), when it can.
  void SetLanguage(const std::string& code) const;
  // InitFileHandler(window, 0, 0, path, table); false when not bound.
  bool HandOver(HWND window, const std::string& path) const;
  // ExecCmd(index), then ReleaseFileHandler; false when not bound.
  bool Execute(int index) const;

 private:
  using InitProc = int (*)(HWND, int, int, const char*, const std::uint32_t*);
  using ExecProc = void (*)(int);
  using ReleaseProc = void (*)();
  using LanguageProc = void (*)(const char*);

  Table m_table{};
  HMODULE m_library = nullptr;
  InitProc m_init = nullptr;
  ExecProc m_exec = nullptr;
  ReleaseProc m_release = nullptr;
  LanguageProc m_language = nullptr;
};
