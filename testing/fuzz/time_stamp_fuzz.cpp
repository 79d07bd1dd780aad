// Fuzz target: a time-stamp response or bare token decoded, its fields listed, its imprint checked.
#include <cstddef>
#include <cstdint>

#include "core/base/string_table.h"
#include "core/der/time_value.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/signer/time_stamp_token_fields.h"
#include "testing/fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CqemTimeStampToken token;
  if (token.m_image.SetBytes(data, static_cast<DWORD>(size)) != 1) return 0;
  token.Decode();
  CqemTime time;
  token.GetTime(time);
  token.GetSigningTime(time);
  CqemStringTable rows(3);
  qem::signer::ListTimeStampTokenFields(token, rows);
  CqemString text;
  token.GetSummaryText(text);
  token.AppendReport(text);
  // The data the seeds stamp; a token over other data still runs every step of the check.
  static const char kStamped[] = "Quillbox test data to be time-stamped.\n";
  CqemString stamped;
  if (stamped.SetBytes(kStamped, sizeof kStamped - 1) != 1) return 0;
  CqemCertList candidates;
  token.CheckImprint(stamped, 1, &candidates);
  return 0;
}
