// The jobs in which the connector talks to the card itself through the kernel's reader and card
// jobs: the token lookups, the local card job 0x2001 with its card table, and the card session
// (0x2908 opens it with one PIN verification, 0x2909 closes it).
#pragma once

#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

struct CqemConnectorState;

// The selected token: reader, container, certificate (base64 text as the kernel gives it) and
// key entry text.
struct CqemSelectedToken {
  CqemString reader;
  CqemString container;
  CqemString certificate;
  CqemString keyEntry;
};

enum class CqemTokenLookup { First, ByContainer, Signing };

// The card's operating system of the local card job's table, found by its ATR text anywhere in
// the container name (the last matching row wins); nullptr when no row matches.
const char* CqemCardOsOfContainer(const CqemString& container) noexcept;
// The command texts of the local card job for that operating system and the decoded SHA-1
// DigestInfo; empty when the system is unknown or the input is shorter than 35 bytes.
std::vector<std::string> CqemCardCommands(const char* cardOs, const CqemString& digestInfo);
// Same type and value: texts byte for byte, numbers, booleans, error codes and interface
// pointers by value, empty and null always; any other type never.
bool CqemVariantsEqual(const VARIANT& a, const VARIANT& b) noexcept;

// The token lookups over the kernel's readers: 0x21000001 when one was found, else 0.
DWORD CqemFindToken(CqemTokenLookup kind, const CqemString& container, CqemSelectedToken& out);

// Local job 0x2001: 0x21000001 when the card signed, else 0.
DWORD CqemRunLocalCardJob(CqemConnectorState& state, LONG flags);
// Job 0x2908: 0x21000001 with the session open, the PIN verification's failure, or 0xE100FFF3
// without a signing token.
DWORD CqemOpenCardSession(CqemConnectorState& state, LONG flags);
// Job 0x2909: powers the card off, forgets the token, restores the options the session set.
void CqemCloseCardSession(CqemConnectorState& state);
// Puts options 0x20 and 0x42 back to their values before the first 0x2908; nothing when no
// session set them.
void CqemRestoreSessionOptions(CqemConnectorState& state) noexcept;
// One card command (job 0x4206) to the reader under the session VARIANT: the kernel's stored
// result (0 when the job did not open), the response text of 0x800010D0 into response.
DWORD CqemTransmitCardCommand(const CqemString& reader, const VARIANT& command,
                              const VARIANT& session, CqemString& response);
