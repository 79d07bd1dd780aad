// Numbers of the card offer and the registration: the card interface's card data, its entry and
// query jobs, token and PIN items, and the token interface's commands. The kernel's own names
// for the shared numbers are in kernel/card_ids.h; where the two name one number apart, the
// number is what crosses and these names are the card applications' words for it.
#pragma once

#include "platform/contract/host_calls.h"
#include "platform/contract/soft_token_ids.h"
#include "platform/os/types.h"

// Host hand-over and card offer (job 0); the module name and information, the host interfaces and the host
// call flag (id in hJob, object in vDataId) are the contract's (platform/contract/host_calls.h).
inline constexpr DWORD QEMJOB_NP_CARD_OFFER = 0xF0020004u;  // QEMJOB_NP_CARD_REGISTERCERTS
inline constexpr LONG kQemTokenModuleCallFlag = 0x48000000;  // ... passed on to the token module

// Card data (card interface, host call).
inline constexpr DWORD QEMJOB_NP_SC_ATR_TEXT = 0x80001220u;  // kernel: QEMJOB_NP_SC_ATR
inline constexpr DWORD QEMJOB_NP_SC_CARDID = 0x80001230u;
inline constexpr DWORD QEMJOB_NP_SC_STORENAME = 0x80001250u;
inline constexpr DWORD QEMJOB_NP_SC_STATE = 0x80001260u;
inline constexpr DWORD QEMJOB_NP_SC_SERIALNUMBER = 0x80001290u;
inline constexpr DWORD QEMJOB_NP_CARD_STORENAME = 0xF0001002u;
inline constexpr DWORD QEMJOB_NP_CARD_NAME = 0xF00F1001u;
inline constexpr DWORD QEMJOB_NP_CARD_INFO = 0xF00F0010u;
inline constexpr DWORD QEMJOB_NP_CARD_TOKENHANDLE = 0xF0020002u;  // QEMJOB_NP_TOKEN_HANDLE
inline constexpr DWORD QEMJOB_NP_CARD_OSMODULE_BINDER = 0xF0020003u;
inline constexpr LONG kQemCardStateSigG = 0x1;
inline constexpr LONG kQemCardStatePkcs15 = 0x2;

// Card interface jobs.
inline constexpr DWORD QEMJOB_JOB_CARD_TOKEN = 0x4210u;
inline constexpr DWORD QEMJOB_JOB_CARD_PIN = 0x4220u;
inline constexpr DWORD QEMJOB_JOB_CARD_QUERY = 0x4311u;
inline constexpr DWORD QEMJOB_JOB_CARD_CERTTOKEN = 0x4212u;  // kernel: kQemCardJobCertificateToken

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

// Token entry items.
inline constexpr DWORD QEMJOB_NP_TOKEN_CONTAINER_TEXT = 0x80001310u;  // QEMJOB_NP_TOKEN_CONTAINER
inline constexpr DWORD QEMJOB_NP_TOKEN_CERT = 0x80001320u;  // QEMJOB_NP_TOKEN_CERTIFICATE
inline constexpr DWORD QEMJOB_NP_TOKEN_KIND = 0x80001330u;
inline constexpr DWORD QEMJOB_NP_TOKEN_PINS = 0x80001340u;
inline constexpr DWORD QEMJOB_NP_TOKEN_DEFAULTPIN = 0x80001350u;
inline constexpr DWORD QEMJOB_NP_TOKEN_SIGNMODE = 0x80001360u;
inline constexpr DWORD QEMJOB_NP_TOKEN_DECIPHERMODE = 0x80001370u;
inline constexpr DWORD QEMJOB_NP_TOKEN_CERTFILE = 0x80001380u;
inline constexpr DWORD QEMJOB_NP_TOKEN_MSESIGN = 0x80001390u;
inline constexpr DWORD QEMJOB_NP_TOKEN_AUTHCMD = 0x800013A0u;
inline constexpr DWORD QEMJOB_NP_TOKEN_MSEDECIPHER = 0x800013B0u;
inline constexpr DWORD QEMJOB_NP_TOKEN_DECIPHERCMD = 0x800013C0u;
inline constexpr DWORD QEMJOB_NP_TOKEN_APDUS = 0x800013D0u;
inline constexpr DWORD QEMJOB_NP_TOKEN_FLAGS = 0x800013F0u;
inline constexpr DWORD QEMJOB_NP_TOKEN_DEFAULTALGDIGEST = 0x80005020u;
inline constexpr DWORD QEMJOB_NP_TOKEN_EXTFLAGS = 0x80005030u;
inline constexpr DWORD QEMJOB_NP_TOKEN_DEFAULTALGSIGNATURE = 0x80005040u;

// Soft-token items of the token-access module: platform/contract/soft_token_ids.h.

// PIN entry items.
inline constexpr DWORD QEMJOB_NP_PIN_FORMAT_NUMBER = 0x80001400u;  // QEMJOB_NP_PIN_FORMAT
inline constexpr DWORD QEMJOB_NP_PIN_KEY = 0x80001410u;
inline constexpr DWORD QEMJOB_NP_PIN_APDUS = 0x80001420u;
inline constexpr DWORD QEMJOB_NP_PIN_ID = 0x80001430u;
inline constexpr DWORD QEMJOB_NP_PIN_NAME = 0x80001440u;
inline constexpr DWORD QEMJOB_NP_PIN_VERIFYAPDU = 0x80001450u;
inline constexpr DWORD QEMJOB_NP_PIN_MINLENGTH = 0x80001480u;
inline constexpr DWORD QEMJOB_NP_PIN_STOREDLENGTH = 0x80001490u;
inline constexpr DWORD QEMJOB_NP_PIN_MAXLENGTH = 0x800014A0u;
inline constexpr DWORD QEMJOB_NP_PIN_REFERENCE_TEXT = 0x800014B0u;  // QEMJOB_NP_PIN_REFERENCE
inline constexpr DWORD QEMJOB_NP_PIN_OPTIONS = 0x800014C0u;  // the PIN padding byte, passed on
inline constexpr DWORD QEMJOB_NP_PIN_KEYPUK = 0x800014D0u;
inline constexpr DWORD QEMJOB_NP_PIN_FUNCTIONS = 0x800014E0u;
inline constexpr DWORD QEMJOB_NP_PIN_RESTRICTUSAGE1 = 0x80001530u;
inline constexpr DWORD QEMJOB_NP_PIN_RESTRICTUSAGE2 = 0x80001540u;
inline constexpr DWORD QEMJOB_NP_PIN_RESTRICTUSAGE3 = 0x80001550u;

// Suite digest ids of the default digests.
inline constexpr LONG kQemDigestSha1 = 1212;
inline constexpr LONG kQemDigestRipemd160 = 1211;
inline constexpr LONG kQemDigestSha256 = 1216;
inline constexpr LONG kQemDigestSha384 = 1217;
inline constexpr LONG kQemDigestSha512 = 1218;
inline constexpr LONG kQemDigestSha224 = 1246;
