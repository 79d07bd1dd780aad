// CqemPinPadPrompt: what the PIN-pad window shows and does while a reader's pad takes the PIN,
// without the widgets (pinpad_window.h draws it and drives its timers).
//
// Key mode (start/finish features): each tick asks the reader for a key press and echoes it.
// Direct mode: one blocking control call, made by the window's worker thread. The control call
// goes through the function the caller gives (the PC/SC binding on the job's card handle).
#pragma once

#include <functional>
#include <string>

#include "platform/os/types.h"

class CqemPinPadPrompt {
 public:
  enum class Mode { kKey, kDirect };
  // One SCardControl: code, input, answer out; the PC/SC result.
  using Control = std::function<DWORD(DWORD code, const std::string& in, std::string& out)>;
  // String id of the resource module; empty when it has none.
  using Text = std::function<std::string(UINT id)>;

  struct Request {
    std::string pinName, cardName, readerName;
    DWORD code = 0;         // the direct feature's code, or FEATURE_GET_KEY_PRESSED's
    std::string structure;  // the verification or modification structure
    bool modify = false;
    Mode mode = Mode::kDirect;
  };

  CqemPinPadPrompt(Request request, Control control, Text text);

  std::string Title() const;
  // The PIN, card and reader lines (each part only when its value is not empty).
  std::string InformationText() const;
  // The icon field's text: string 4, then 7 and 8 as a modification's entries go by.
  const std::string& IconText() const noexcept { return m_iconText; }
  const std::string& Echo() const noexcept { return m_echo; }
  // The echo field's point size in tenths.
  int EchoSize() const noexcept { return m_echoSize; }
  Mode GetMode() const noexcept { return m_request.mode; }

  // The window opens: status 90 00, the echo as the mode starts it.
  void Open();
  // Key mode, one tick: asks for a key press and handles it; true when the window closes.
  bool KeyTick();
  // Direct mode: the worker's one control call.
  void RunDirect();

  BYTE Sw1() const noexcept { return m_sw1; }
  BYTE Sw2() const noexcept { return m_sw2; }
  DWORD LastResult() const noexcept { return m_lastResult; }
  // The answer of the last control call.
  const std::string& Answer() const noexcept { return m_answer; }

 private:
  DWORD CallReader();

  Request m_request;
  Control m_control;
  Text m_text;
  std::string m_echo, m_iconText;
  int m_echoSize = 200;
  int m_entries = 3;
  BYTE m_sw1 = 0x90, m_sw2 = 0x00;
  DWORD m_lastResult = 0;
  std::string m_answer;
};
