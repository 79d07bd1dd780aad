// Feature request, PIN verification and PIN modification on the reader's pad.
#include "modules/token/pin_entry.h"

#include <cstdio>

#include "core/base/byte_string.h"
#include "core/base/log.h"
#include "modules/token/pin_structures.h"
#include "modules/token/pinpad_prompt.h"
#include "modules/token/pinpad_window.h"
#include "platform/suite/lang/load_string.h"
#include "platform/os/win_errors.h"

namespace {

constexpr DWORD kFeatureRequest = 0x00313520u, kFeatureRequestLinux = 0x42000D48u;
constexpr DWORD kCancelled = 0x80100002u, kTimeout = 0x8010000Au;
constexpr DWORD kFailed = static_cast<DWORD>(E_FAIL);  // the command was not sent
constexpr std::size_t kAnswerBytes = 1026;

const char* const kFeatureNames[] = {
    nullptr,
    "FEATURE_VERIFY_PIN_START",
    "FEATURE_VERIFY_PIN_FINISH",
    "FEATURE_MODIFY_PIN_START",
    "FEATURE_MODIFY_PIN_FINISH",
    "FEATURE_GET_KEY_PRESSED",
    "FEATURE_VERIFY_PIN_DIRECT",
    "FEATURE_MODIFY_PIN_DIRECT",
    "FEATURE_MCT_READERDIRECT",
    "FEATURE_MCT_UNIVERSAL",
    "FEATURE_IFD_PIN_PROP",
    "FEATURE_ABORT",
    "FEATURE_SET_SPE_MESSAGE",
    "FEATURE_VERIGY_PIN_DIRECT_APP_ID",
    "FEATURE_MODIFY_PIN_DIRECT_APP_ID",
    "FEATURE_WRITE_DISPLAY",
    "FEATURE_GET_KEY",
    "FEATURE_IFD_DISPLAY_PROPERTIES",
    "FEATURE_GET_TLV_PROPERTIES",
    "FEATURE_CCID_ESC_COMMAND",
};

void Trace(const std::string& line) {
  static CqemLog log;
  log.Write(line.c_str());
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char two[3];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    text += two;
  }
  return text;
}

std::string Hex8(DWORD code) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", code);
  return text;
}

std::string FromHex(const char* hex) {
  std::string bytes;
  for (const char* p = hex; p[0] && p[1]; p += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    while (p[2] == ' ') ++p;
  }
  return bytes;
}

DWORD Control(CqemWinscard& pcsc, QemScardHandle card, DWORD code, const std::string& in,
              std::string& out) {
  out.assign(kAnswerBytes, '\0');
  DWORD returned = 0;
  const DWORD rv = pcsc.Control(card, code, reinterpret_cast<const BYTE*>(in.data()),
                                static_cast<DWORD>(in.size()), reinterpret_cast<BYTE*>(out.data()),
                                static_cast<DWORD>(out.size()), &returned);
  out.resize(rv == 0 && returned <= kAnswerBytes ? returned : 0);
  return rv;
}

bool Has(const CqemTokenReaderJob& job, BYTE tag) {
  return CqemFeatureCode(job.m_features, tag) != 0;
}

// The result and response rules of both operations.
DWORD Finish(CqemTokenReaderJob& job, DWORD rv, const std::string& answer) {
  if (rv == 0) {
    if (!answer.empty()) {
      job.m_response = answer;
      job.m_hasResponse = true;
    }
  } else if (rv == kCancelled || rv == kTimeout) {
    job.m_response = rv == kCancelled ? std::string("\x64\x01", 2) : std::string("\x64\x00", 2);
    job.m_hasResponse = true;
  }
  return rv;
}

std::string ResourceText(HMODULE resources, UINT id) {
  if (!resources) return {};
  char text[512];
  const int n = LoadStringA(resources, id, text, sizeof text);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

CqemPinPadPrompt MakePrompt(CqemWinscard& pcsc, const CqemTokenReaderJob& job, DWORD code,
                            const std::string& structure, bool modify, CqemPinPadPrompt::Mode mode,
                            HMODULE resources) {
  const QemScardHandle card = job.m_card;
  const char* const what = modify ? " SetData Modify " : " SetData Verify ";
  return CqemPinPadPrompt(
      {job.m_pinName, job.m_cardName, job.m_name, code, structure, modify, mode},
      [&pcsc, card, what](DWORD c, const std::string& in, std::string& out) {
        Trace(std::string(what) + " Tx " + Hex(in));
        const DWORD rv = Control(pcsc, card, c, in, out);
        Trace(std::string(what) + " Rx " + Hex(out));
        return rv;
      },
      [resources](UINT id) { return ResourceText(resources, id); });
}

DWORD Verify(CqemWinscard& pcsc, CqemTokenReaderJob& job, const std::string& command,
             HMODULE resources) {
  const std::string structure = CqemPinVerifyStructure(command);
  if (structure.empty()) return kFailed;
  const DWORD kind = job.m_kinds.verify;
  const DWORD code = CqemFeatureCode(job.m_features, static_cast<BYTE>(kind));
  if (!code) return 0;
  std::string answer;
  if (kind == 1) {
    Trace(" FEATURE_VERIFY_PIN_START   Tx " + Hex(structure));
    DWORD rv = Control(pcsc, job.m_card, code, structure, answer);
    bool shown = false;
    BYTE sw1 = 0x90, sw2 = 0x00;
    if (rv == 0 && Has(job, 5)) {
      CqemPinPadPrompt prompt = MakePrompt(pcsc, job, CqemFeatureCode(job.m_features, 5), structure,
                                           false, CqemPinPadPrompt::Mode::kKey, resources);
      CqemRunPinPadPrompt(prompt, resources);
      shown = true;
      sw1 = prompt.Sw1();
      sw2 = prompt.Sw2();
    }
    // A failed start does not keep the finish call from running; the finish decides.
    if (Has(job, 2)) {
      Trace(" FEATURE_VERIFY_PIN_FINISH   Tx " + Hex(structure));
      rv = Control(pcsc, job.m_card, CqemFeatureCode(job.m_features, 2), structure, answer);
      if (rv != 0) {
        Trace(job.m_name + " -> SCardControl failed with 0x" + Hex8(rv));
      } else if (shown && sw1 != 0x90 && answer.size() >= 2) {
        answer[0] = static_cast<char>(sw1);
        answer[1] = static_cast<char>(sw2);
      }
    }
    return Finish(job, rv, answer);
  }
  CqemPinPadPrompt prompt =
      MakePrompt(pcsc, job, code, structure, false, CqemPinPadPrompt::Mode::kDirect, resources);
  CqemRunPinPadPrompt(prompt, resources);
  if (prompt.LastResult() == 0) answer = prompt.Answer().substr(0, 2);
  return Finish(job, prompt.LastResult(), answer);
}

DWORD Modify(CqemWinscard& pcsc, CqemTokenReaderJob& job, const std::string& command,
             HMODULE resources) {
  const std::string structure = CqemPinModifyStructure(command, job.m_name);
  if (structure.empty()) return kFailed;
  const DWORD kind = job.m_kinds.modify;
  const DWORD code = CqemFeatureCode(job.m_features, static_cast<BYTE>(kind));
  if (!kind || !code) return 0;
  std::string answer;
  if (kind == 3) {
    Trace(" FEATURE_MODIFY_PIN_START  Tx " + Hex(structure));
    DWORD rv = Control(pcsc, job.m_card, code, structure, answer);
    if (rv != 0) {
      Trace(job.m_name + " -> SCardControl FEATURE_MODIFY_PIN_START failed with 0x" + Hex8(rv));
    } else if (Has(job, 5)) {
      CqemPinPadPrompt prompt = MakePrompt(pcsc, job, CqemFeatureCode(job.m_features, 5), structure,
                                           true, CqemPinPadPrompt::Mode::kKey, resources);
      CqemRunPinPadPrompt(prompt, resources);
    }
    if (Has(job, 4)) {
      Trace(" FEATURE_MODIFY_PIN_FINISH   Tx " + Hex(structure));
      rv = Control(pcsc, job.m_card, CqemFeatureCode(job.m_features, 4), structure, answer);
      if (rv != 0)
        Trace(job.m_name + " -> SCardControl FEATURE_MODIFY_PIN_FINISH failed with 0x" + Hex8(rv));
    }
    return Finish(job, rv, answer);
  }
  CqemPinPadPrompt prompt =
      MakePrompt(pcsc, job, code, structure, true, CqemPinPadPrompt::Mode::kDirect, resources);
  CqemRunPinPadPrompt(prompt, resources);
  if (prompt.LastResult() == 0) answer = prompt.Answer().substr(0, 2);
  return Finish(job, prompt.LastResult(), answer);
}

}  // namespace

bool CqemRequestFeatures(CqemWinscard& pcsc, CqemTokenReaderJob& job) {
  job.m_features.clear();
  job.m_kinds = {};
  const CqemString name(job.m_name.c_str());
  std::string answer;
  if (name.StartsWithNoCase("SCM Microsystems Inc. SPRx32 USB Smart Card Reader ")) {
    Trace(" -> default values used for well known terminal");
    answer = FromHex(
        "010400313524 020400313528 03040031352C 040400313530 050400313534"
        " 0A0400313548 0B040031354C");
  } else {
    DWORD rv = kFailed;
    if (job.m_context && job.m_card) {
      rv = Control(pcsc, job.m_card, kFeatureRequest, {}, answer);
      if (rv != 0) {
        Trace(" -> CM_IOCTL_GET_FEATURE_REQUEST failed");
        rv = Control(pcsc, job.m_card, kFeatureRequestLinux, {}, answer);
      }
    }
    if (rv != 0) {
      if (!name.StartsWithNoCase("REINER SCT CyberJack ecom_a (")) {
        Trace(" -> CM_IOCTL_GET_FEATURE_REQUEST LINUX failed");
        return false;
      }
      Trace(" -> CM_IOCTL_GET_FEATURE_REQUEST LINUX failed, default values used");
      answer = FromHex("060442330006 070442330007 080442330008 090442330009");
    }
  }
  Trace("CM_IOCTL_GET_FEATURE_REQUEST   Rx " + Hex(answer));
  Trace(std::to_string(answer.size()) + " returned from CM_IOCTL_GET_FEATURE_REQUEST");
  job.m_features = CqemParseFeatures(answer);
  for (const CqemReaderFeature& feature : job.m_features) {
    const char* named = feature.tag < sizeof kFeatureNames / sizeof kFeatureNames[0]
                            ? kFeatureNames[feature.tag]
                            : (feature.tag == 0x20 ? "FEATURE_EXECUTE_PACE" : nullptr);
    if (named) Trace(job.m_name + " -> " + named + " supported");
  }
  job.m_kinds = CqemPinKindsOf(job.m_features);
  if (job.m_kinds.verify == 0) {
    job.m_features.clear();
    return false;
  }
  return true;
}

DWORD CqemPinCommand(CqemWinscard& pcsc, CqemTokenReaderJob& job, const std::string& command,
                     HMODULE resources) {
  return static_cast<BYTE>(command[1]) == 0x19 ? Modify(pcsc, job, command, resources)
                                               : Verify(pcsc, job, command, resources);
}
