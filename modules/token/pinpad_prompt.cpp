// The PIN-pad window's logic.
#include "modules/token/pinpad_prompt.h"

#include <utility>

namespace {

constexpr UINT kTitle = 1, kPinLabel = 2, kIconText = 4, kCardLabel = 5, kReaderLabel = 6,
               kSecondEntry = 7, kThirdEntry = 8;

}  // namespace

CqemPinPadPrompt::CqemPinPadPrompt(Request request, Control control, Text text)
    : m_request(std::move(request)), m_control(std::move(control)), m_text(std::move(text)) {
  m_iconText = m_text(kIconText);
}

std::string CqemPinPadPrompt::Title() const { return "Varentek Quillbox" + m_text(kTitle); }

std::string CqemPinPadPrompt::InformationText() const {
  std::string info;
  auto part = [&](UINT id, const char* fallback, const std::string& value) {
    if (value.empty()) return;
    std::string label = m_text(id);
    info += (label.empty() ? std::string(fallback) : label) + value + "\r\n\r\n";
  };
  part(kPinLabel, "Erforderliche Pin: ", m_request.pinName);
  part(kCardLabel, "Karte: ", m_request.cardName);
  part(kReaderLabel, "Kartenleser: ", m_request.readerName);
  return info;
}

void CqemPinPadPrompt::Open() {
  m_sw1 = 0x90;
  m_sw2 = 0x00;
  m_entries = 3;
  if (m_request.mode == Mode::kDirect) {
    m_echo = "PIN";
    m_echoSize = 190;
  } else {
    m_echo.clear();
    m_echoSize = 300;
  }
}

DWORD CqemPinPadPrompt::CallReader() {
  m_answer.clear();
  m_lastResult = m_control(m_request.code, m_request.structure, m_answer);
  if (m_lastResult == 0) {
    if (m_answer.size() >= 1) m_sw1 = static_cast<BYTE>(m_answer[0]);
    if (m_answer.size() >= 2) m_sw2 = static_cast<BYTE>(m_answer[1]);
  }
  return m_lastResult;
}

void CqemPinPadPrompt::RunDirect() { CallReader(); }

bool CqemPinPadPrompt::KeyTick() {
  const bool failed = CallReader() != 0;
  const std::string& answer = m_answer;
  bool confirmed = failed;
  if (!failed) {
    switch (answer.empty() ? 0 : static_cast<BYTE>(answer[0])) {
      case 0x2B:
        m_echo += '*';
        break;
      case 0x08:
      case 0x0A:
        m_echo.clear();
        break;
      case 0x0D:
        m_sw1 = m_echo.empty() ? 0x64 : 0x90;
        m_sw2 = 0x00;
        m_echo.clear();
        confirmed = true;
        break;
      case 0x0E:
      case 0x40:
        m_sw1 = 0x64;
        m_sw2 = 0x00;
        return true;
      case 0x1B:
        m_sw1 = 0x64;
        m_sw2 = 0x01;
        return true;
      default:
        break;
    }
  }
  m_echoSize = 300;
  if (!confirmed) return false;
  if (!m_request.modify) return true;
  // A modification takes the current PIN, the new one and its confirmation.
  if (m_entries <= 1) return true;
  --m_entries;
  m_iconText = m_text(m_entries == 2 ? kSecondEntry : kThirdEntry);
  m_echo.clear();
  return false;
}
