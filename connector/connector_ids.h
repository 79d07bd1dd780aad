// Numbers the connector's callers and the job server share: job ids, data ids, flag bits.
#pragma once

#include "platform/os/types.h"

namespace qem::cnn {

// Jobs.
inline constexpr DWORD kJobKernelInfo = 0x100E;
inline constexpr DWORD kJobExit = 0x100F;
inline constexpr DWORD kJobDigestFile = 0x1100;
inline constexpr DWORD kJobDigestData = 0x1101;
inline constexpr DWORD kJobIdentifyFile = 0x1200;
inline constexpr DWORD kJobSignFile = 0x2000;
inline constexpr DWORD kJobSignDigest = 0x2001;
inline constexpr DWORD kJobSignData = 0x2006;
inline constexpr DWORD kJobSignDigestAuth = 0x200F;
inline constexpr DWORD kJobVerifyFile = 0x2100;
inline constexpr DWORD kJobVerifyFileReport = 0x2101;
inline constexpr DWORD kJobSecondOpen = 0x2901;
inline constexpr DWORD kJobSecondClose = 0x2902;
inline constexpr DWORD kJobCardSessionOpen = 0x2908;
inline constexpr DWORD kJobCardSessionClose = 0x2909;
inline constexpr DWORD kJobDetach = 0x2202;
inline constexpr DWORD kJobCertificateInfo = 0x3203;
inline constexpr DWORD kJobAssemblePkcs7 = 0x4001;
inline constexpr DWORD kJobXml = 0x5003;

// Data items.
inline constexpr DWORD kItemCertificate = 0x80000010;
inline constexpr DWORD kItemSignatureValue = 0x800000A0;
inline constexpr DWORD kItemPkcs7 = 0x800000B0;
inline constexpr DWORD kItemKernelVersion = 0x80000210;
inline constexpr DWORD kItemAlgDigest = 0x80000300;
inline constexpr DWORD kItemXmlResult = 0x80000500;
inline constexpr DWORD kItemXmlInput1 = 0x80000510;
inline constexpr DWORD kItemXmlSelection = 0x80000520;
inline constexpr DWORD kItemWndParent = 0x80001020;
inline constexpr DWORD kItemInputFileName = 0x80001030;
inline constexpr DWORD kItemOutputFolder = 0x80001040;
inline constexpr DWORD kItemSignatureFileName = 0x80001050;
inline constexpr DWORD kItemSplitFlags = 0x80001060;
inline constexpr DWORD kItemFileKind = 0x80001070;
inline constexpr DWORD kItemSignatureFormat = 0x80001090;
inline constexpr DWORD kItemDigest = 0x800010A0;
inline constexpr DWORD kItemInputData = 0x800010C0;
inline constexpr DWORD kItemOutputData = 0x800010D0;
inline constexpr DWORD kItemDigestInfoWrap = 0x80004010;
inline constexpr DWORD kItemVerifyModule = 0x80008282;
inline constexpr DWORD kItemJobSession = 0x90000005;
inline constexpr DWORD kItemCallerChallenge = 0x90030009;
inline constexpr DWORD kItemCallerModule = 0x9003000A;
inline constexpr DWORD kItemJobObject = 0xF0030000;
// A data id with this bit is accepted for every job.
inline constexpr DWORD kItemAnyJobBit = 0x08000000;

// Flags.
inline constexpr DWORD kFlagLocalMode = 0x40000000;
// 0x80004010 with this value switches the DigestInfo wrapping off.
inline constexpr DWORD kWrapOff = 0xFFFFFFFF;
// The input of job 0x200F: exactly this many bytes once base64-decoded.
inline constexpr DWORD kAuthDigestLength = 36;

// Options.
inline constexpr DWORD kOptionHashAlgorithm = 0x50;

}  // namespace qem::cnn

// The job server cannot be reached (not registered, not creatable, another thread), or the
// job layer already holds an open job.
inline constexpr DWORD QEM_E_NO_JOB_SERVER = 0xE100FFF2u;
