// Job types, data ids, variable names and result codes of the PDF signing module pdfsealer.
#pragma once

#include "core/config/module_job_ids.h"
#include "platform/contract/card_ids.h"
#include "platform/contract/host_calls.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/types.h"

// Job types of the module (SetJob).
inline constexpr DWORD QEMJOB_JOB_PDFSIGNATURE = 0x80010000u;  // prepare or embed, by DoJob's parameter
inline constexpr DWORD QEMJOB_JOB_PREPAREPDF = 0x80010001u;
inline constexpr DWORD QEMJOB_JOB_ENCODEPDF = 0x8001000Fu;

// Data ids of a module job beyond the shared ones.
inline constexpr DWORD QEMJOB_NP_PREPAREJOB = 0x80000700u;     // the prepare job of an embed job
inline constexpr DWORD kPdfReservedResultItem = 0x800010B0u;   // never written: always 0
// The module's own name (job 0); the module-local headers of the other modules name it too.

// Host notifications (DoJob flag 0x40000000, the code in the job position).
inline constexpr LONG kPdfThreadStartNotice = 0x4102;
inline constexpr LONG kPdfThreadStopNotice = 0x4103;

// The kit is not there (not installed, or an entry missing).
inline constexpr DWORD kPdfKitMissing = static_cast<DWORD>(-10034);
// The text of the embed step's refusal of a signature larger than the room the prepared document
// reserves for it (qem::pdf::kErrorSignatureTooLarge).
inline constexpr const char* kPdfSignatureTooLargeText =
    "Die Signatur ist größer als der Platz, den das Dokument für sie freihält!";

// Texts the module answers and shows.
inline constexpr const char* kPdfModuleFileName = "pdfsealer.dll";
inline constexpr const char* kPdfModuleInfoText = "PDF signature library";
inline constexpr const char* kPdfProductCaption = "Varentek Quillbox";
// The visible-signature question: its number in the viewer's language modules (deuView,
// engView), and the German those give when neither can be loaded.
inline constexpr UINT kPdfTextVisibleQuestion = 1361;
inline constexpr const char* kPdfVisibleQuestion = "Wollen Sie eine sichtbare Signatur erstellen?";

// Sub-filters and creation modes.
inline constexpr const char* kPdfSubFilterDetached = "adbe.pkcs7.detached";
inline constexpr const char* kPdfSubFilterTimeStamp = "ETSI.RFC3161";
inline constexpr const char* kPdfModeCreateInvisible = "SIGNCREATION_CREATEINVISIBLE";
inline constexpr const char* kPdfModeCreateVisible = "SIGNCREATION_CREATEVISIBLE";
inline constexpr const char* kPdfModeFillVisible = "SIGNCREATION_FILLVISIBLE";
inline constexpr const char* kPdfModeFillFound = "SIGNCREATION_FILLVISIBLE_2";  // fields made at found texts
