// Numbers of the card applications, which the connector's card items read too: the card states,
// the token-module call flag and the items of the query job. The numbers they share with the kernel and the card-OS modules have
// one name below every layer: the card interface's jobs and its card, key and PIN items
// (platform/contract/card_interface_ids.h), the token and PIN items of a card-OS job
// (platform/contract/token_ids.h), the card name, container and certificate items
// (platform/contract/item_ids.h); the suite digest ids are the core's (core/ident/suite_ids.h).
#pragma once

#include "platform/contract/card_interface_ids.h"
#include "platform/contract/host_calls.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/soft_token_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/types.h"

// Host hand-over (job 0): the module name and information, the host interfaces and the host
// call flag (id in hJob, object in vDataId) are the contract's (platform/contract/host_calls.h).
inline constexpr LONG kQemTokenModuleCallFlag = 0x48000000;  // ... passed on to the token module

// Card states (QEMJOB_NP_SC_FLAGS).
inline constexpr LONG kQemCardStateSigG = 0x1;
inline constexpr LONG kQemCardStatePkcs15 = 0x2;

// Query job (0x4311): selectors by index or hex identifier, then values of the selection.
inline constexpr DWORD QEMJOB_NP_QUERY_CERTIFICATE = 0xF00F0020u;
inline constexpr DWORD QEMJOB_NP_QUERY_SIGGCERTIFICATE = 0xF01F0020u;  // the SigG application's
inline constexpr DWORD QEMJOB_NP_QUERY_TRUSTEDCERTIFICATE = 0xF00F0030u;
inline constexpr DWORD QEMJOB_NP_QUERY_USEFULCERTIFICATE = 0xF00F0040u;
inline constexpr DWORD QEMJOB_NP_QUERY_AUTHOBJECT = 0xF00F0050u;
inline constexpr DWORD QEMJOB_NP_QUERY_PRIVATEKEY = 0xF00F0200u;
inline constexpr DWORD QEMJOB_NP_QUERY_AUTHID = 0xF00F0300u;
inline constexpr DWORD QEMJOB_NP_QUERY_CERT_ID = 0xF00F0100u;
inline constexpr DWORD QEMJOB_NP_QUERY_CERT_PATH = 0xF00F0120u;
inline constexpr DWORD QEMJOB_NP_QUERY_CERT_VALUE = 0xF00F0140u;
inline constexpr DWORD QEMJOB_NP_QUERY_KEY_AUTHID = 0xF00F0220u;
inline constexpr DWORD QEMJOB_NP_QUERY_KEY_REFERENCE = 0xF00F0230u;
inline constexpr DWORD QEMJOB_NP_QUERY_KEY_INFO = 0xF00F0250u;
inline constexpr DWORD QEMJOB_NP_QUERY_PIN_LABEL = 0xF00F0310u;
inline constexpr DWORD QEMJOB_NP_QUERY_PIN_UNBLOCKID = 0xF00F0320u;
inline constexpr DWORD QEMJOB_NP_QUERY_PIN_ID = 0xF00F0330u;
inline constexpr DWORD QEMJOB_NP_QUERY_PIN_PATH = 0xF00F0340u;
inline constexpr DWORD QEMJOB_NP_QUERY_PIN_MINLENGTH = 0xF00F0380u;
inline constexpr DWORD QEMJOB_NP_QUERY_PIN_STOREDLENGTH = 0xF00F0390u;
inline constexpr DWORD QEMJOB_NP_QUERY_PIN_MAXLENGTH = 0xF00F03A0u;
inline constexpr DWORD QEMJOB_NP_QUERY_PIN_REFERENCE = 0xF00F03B0u;
inline constexpr DWORD QEMJOB_NP_QUERY_PIN_PADCHAR = 0xF00F03C0u;
inline constexpr DWORD QEMJOB_NP_QUERY_PIN_TYPE = 0xF00F03D0u;

// Soft-token items of the token-access module: platform/contract/soft_token_ids.h.
