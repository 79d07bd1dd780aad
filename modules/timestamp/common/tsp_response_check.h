// The check of a TSA's answer: what the time-stamp clients keep of it.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/types.h"

// answer: the body the TSA sent; messageImprint and nonce: what the request carried. On return
// token holds what GetData 0x80000130 gives out, or is empty.
//   0x21000001  a TimeStampResp with a token: the token's ContentInfo exactly as received
//   1           a bare token (no TimeStampResp around it), kept exactly as received
//   0           anything else: not DER, a refusal or waiting status, no token, a token that
//               does not parse, or one whose nonce or imprint is not the request's
// The PKIStatus is not looked at once a token is present.
DWORD CheckTimeStampAnswer(std::string_view answer, std::string_view messageImprint,
                           std::string_view nonce, std::string& token);
