// The connector's job table, in the order of the job ids.
#include "connector/connection/job_table.h"

#include <algorithm>
#include <iterator>

#include "connector/connection/connector_ids.h"

namespace {

using namespace qem::cnn;

// Decides, from constant data fixed at compile time, which roads a job takes and which data items
// it accepts. The arrays hold item ids; kRows ties a job id to a road mask, a mask of item groups
// and one of those arrays, held as a span that points at it without copying. A lookup goes through
// CqemFindConnectorJobRow, a binary search, so the order of the rows is part of the contract. The
// road question and the item question both start from the row it finds. Nothing here is written at
// run time, so the calls need no order among themselves.
constexpr BYTE S = kCnnRoadServer;
constexpr BYTE G = kCnnRoadSigning;
constexpr BYTE L = kCnnRoadLocal;
// Two bits under one name, 0x04 | 0x08 = 0x0C: in local mode the connector runs the job and also
// answers its items. L alone lacks the second bit, so KAVR_GetData does not take such a job into
// its branch for local items.
constexpr BYTE LI = kCnnRoadLocal | kCnnRoadLocalItems;
constexpr BYTE V = kCnnItemsVerification;
constexpr BYTE R = kCnnItemsRecipients;

// Items without a name the connector sees: the PDF form attributes of the signing jobs, the
// second file of the report jobs, the verification's own items.
constexpr DWORD kItemSignedAttributes = 0x80006030, kItemUnsignedAttributes = 0x80006040;
// One above the first file's ids 0x80001070 and 0x800010A0 in connector_ids.h, so that a report
// job can hold kind and digest of both files side by side.
constexpr DWORD kItemSecondFileType = 0x80001071, kItemSecondDigest = 0x800010A1;

constexpr DWORD kDigestFile[] = {QEMJOB_NP_ALGDIGEST, QEMJOB_NP_INPUTFILENAME, QEMJOB_NP_FILETYPE,
                                 QEMJOB_NP_DATADIGEST, QEMJOB_NP_DIGESTFORM};
constexpr DWORD kDigestData[] = {QEMJOB_NP_ALGDIGEST, QEMJOB_NP_INPUTDATA, QEMJOB_NP_DIGESTFORM};
// A file named, typed and digested: the input of most file jobs.
constexpr DWORD kFile[] = {QEMJOB_NP_INPUTFILENAME, QEMJOB_NP_FILETYPE, QEMJOB_NP_DATADIGEST};
// A caller that signs a working file names the document it stands for (kQemShownDataNameItem).
constexpr DWORD kSignFile[] = {
    QEMJOB_NP_XMLRESULT,         QEMJOB_NP_XMLINPUT1,    QEMJOB_NP_XMLSELECTION,
    QEMJOB_NP_INPUTFILENAME,     kQemShownDataNameItem,  QEMJOB_NP_OUTPUTFILENAME,
    QEMJOB_NP_SIGNATUREFILENAME, QEMJOB_NP_FILETYPE,     QEMJOB_NP_SIGNATUREFORMAT,
    QEMJOB_NP_DATADIGEST,        QEMJOB_NP_INPUTDATA,    QEMJOB_NP_TOKEN_CONTAINER,
    kItemSignedAttributes,       kItemUnsignedAttributes};
constexpr DWORD kSignDigest[] = {QEMJOB_NP_INPUTFILENAME, QEMJOB_NP_FILETYPE, QEMJOB_NP_DATADIGEST,
                                 QEMJOB_NP_INPUTDATA, QEMJOB_NP_TOKEN_CONTAINER};
// The signing flow keeps the format, the data and the container itself; the two attribute items
// reach its KeepItem when IsSettableDataId accepts them.
constexpr DWORD kSignData[] = {QEMJOB_NP_SIGNATUREFORMAT, QEMJOB_NP_INPUTDATA,
                               QEMJOB_NP_TOKEN_CONTAINER, kItemSignedAttributes,
                               kItemUnsignedAttributes};
constexpr DWORD kSignXml[] = {QEMJOB_NP_INPUTFILENAME,   QEMJOB_NP_FILETYPE,
                              QEMJOB_NP_SIGNATUREFORMAT, QEMJOB_NP_DATADIGEST,
                              QEMJOB_NP_TOKEN_CONTAINER, kItemSignedAttributes,
                              kItemUnsignedAttributes};
// Data and the key's container: the digest-authentication and SigG signature jobs.
constexpr DWORD kDataWithKey[] = {QEMJOB_NP_INPUTDATA, QEMJOB_NP_TOKEN_CONTAINER};
constexpr DWORD kTimestampFile[] = {QEMJOB_NP_CERTIFICATE, QEMJOB_NP_TIMEOUT,
                                    QEMJOB_NP_INPUTFILENAME, QEMJOB_NP_FILETYPE,
                                    QEMJOB_NP_DATADIGEST, QEMJOB_NP_TSP_FORMAT};
constexpr DWORD kGetTsp[] = {QEMJOB_NP_CERTIFICATE, QEMJOB_NP_TIMEOUT, QEMJOB_NP_INPUTDATA};
constexpr DWORD kGetOcsp[] = {QEMJOB_NP_CERTIFICATE, QEMJOB_NP_ISSUERCERT, QEMJOB_NP_TIMEOUT};
constexpr DWORD kVerifyFile[] = {
    QEMJOB_NP_XMLRESULT,        QEMJOB_NP_XMLINPUT1,         QEMJOB_NP_XMLSELECTION,
    QEMJOB_NP_INPUTFILENAME,    QEMJOB_NP_SIGNATUREFILENAME, QEMJOB_NP_FLAGS,
    QEMJOB_NP_FILETYPE,         QEMJOB_NP_SIGNATUREFORMAT,   QEMJOB_NP_DATADIGEST,
    QEMJOB_NP_VERIFICATIONTIME, QEMJOB_NP_PROTOCOLFILE,      QEMJOB_NP_PROTOCOLNUMBER};
// SetSignFlowItem keeps four of these five in the flow; QEMJOB_NP_DATADIGEST has no slot there and
// goes on to KeepItem. QEMJOB_NP_FILETYPE is not listed, as the flow takes it as the document's
// format before it asks whether an item is settable.
constexpr DWORD kVerifyReport[] = {QEMJOB_NP_SEPARATESIGNATURE, QEMJOB_NP_SEPARATESIGNATUREDIGEST,
                                   QEMJOB_NP_DATADIGEST, QEMJOB_NP_INPUTDATA,
                                   QEMJOB_NP_INPUTDATADIGEST};
constexpr DWORD kVerifyDigest[] = {QEMJOB_NP_DIGESTINFO, QEMJOB_NP_PKCS7, QEMJOB_NP_FLAGS,
                                   QEMJOB_NP_VERIFICATIONTIME};
constexpr DWORD kVerifyCert[] = {QEMJOB_NP_CERTIFICATE, QEMJOB_NP_INPUTFILENAME,
                                 QEMJOB_NP_FILETYPE, QEMJOB_NP_DATADIGEST, 0x80002010};
// Shared by the rows of QEMJOB_JOB_SHOWVERIFYREPORT and QEMJOB_JOB_SHOWREPORT: an item added here
// becomes settable on both.
constexpr DWORD kShowReport[] = {QEMJOB_NP_CERTIFICATE,       QEMJOB_NP_OCSPRESPONSE,
                                 QEMJOB_NP_INPUTFILENAME,     QEMJOB_NP_TIMESTAMPFILENAME,
                                 QEMJOB_NP_FILETYPE,          kItemSecondFileType,
                                 QEMJOB_NP_DATADIGEST,        kItemSecondDigest};
constexpr DWORD kShowResult[] = {QEMJOB_NP_TIMESTAMP,         QEMJOB_NP_INPUTFILENAME,
                                 QEMJOB_NP_TIMESTAMPFILENAME, QEMJOB_NP_FILETYPE,
                                 kItemSecondFileType,         QEMJOB_NP_DATADIGEST,
                                 kItemSecondDigest,           QEMJOB_NP_INPUTDATA};
// One list for attaching and detaching, so a change reaches both jobs. For detaching, KAVR_SetData
// also keeps the input and output names, which the splitting of a PDF works from.
constexpr DWORD kAttach[] = {QEMJOB_NP_INPUTFILENAME, QEMJOB_NP_OUTPUTFILENAME,
                             QEMJOB_NP_SIGNATUREFILENAME, QEMJOB_NP_FILETYPE,
                             QEMJOB_NP_DATADIGEST};
// A file in, a file out: enveloping and developing.
constexpr DWORD kFileToFile[] = {QEMJOB_NP_INPUTFILENAME, QEMJOB_NP_OUTPUTFILENAME,
                                 QEMJOB_NP_FILETYPE, QEMJOB_NP_DATADIGEST};
// The recipients' certificates are not listed because the job's row adds them with R. The same
// holds for kFileToFile in the enveloping row, while kJobDevelopFile uses that list without the
// group.
constexpr DWORD kEnvelopeData[] = {QEMJOB_NP_INPUTFILENAME,     QEMJOB_NP_OUTPUTFILENAME,
                                   QEMJOB_NP_SIGNATUREFILENAME, QEMJOB_NP_FILETYPE,
                                   QEMJOB_NP_SIGNATUREFORMAT,   QEMJOB_NP_DATADIGEST,
                                   QEMJOB_NP_TOKEN_CONTAINER};
constexpr DWORD kShowCert[] = {QEMJOB_NP_CERTIFICATE, QEMJOB_NP_INPUTFILENAME, QEMJOB_NP_FILETYPE,
                               QEMJOB_NP_DATADIGEST};
constexpr DWORD kReader[] = {QEMJOB_NP_SCT_NAME};
constexpr DWORD kTransmit[] = {QEMJOB_NP_INPUTDATA, QEMJOB_NP_SCT_NAME};
// The reader and the PIN's key reference; the verification also takes its flags.
constexpr DWORD kPin[] = {QEMJOB_NP_SCT_NAME, 0x80001410};
constexpr DWORD kVerifyPin[] = {QEMJOB_NP_FLAGS, QEMJOB_NP_SCT_NAME, 0x80001410};

// The columns are job id, road mask, group mask and item list. kJobSignData, for example, has 0x01
// | 0x02 | 0x10 = 0x13. An empty list leaves a job with its groups alone, as in
// QEMJOB_JOB_REGISTERCERTS2, whose recipients come from R. A new row belongs at the place its id
// gives it.
constexpr CqemConnectorJobRow kRows[] = {
    {kJobKernelInfo, LI, 0, {}},
    {kJobExit, S, 0, {}},  // only its session: see IsSettableDataId
    {kJobDigestFile, S | LI, 0, kDigestFile},
    {kJobDigestData, S | LI, 0, kDigestData},
    {kJobIdentifyFile, S | L, 0, kFile},
    {kJobSignFile, S | G, 0, kSignFile},
    {kJobSignDigest, S | G | L, 0, kSignDigest},
    {kJobSignData, S | G | kCnnRoadSignFlow, 0, kSignData},
    {QEMJOB_JOB_SIGNXML, S | G, 0, kSignXml},
    {QEMJOB_JOB_SIGNDIGEST_AUTH, S | G, 0, kDataWithKey},
    {QEMJOB_JOB_TIMESTAMPFILE, S, 0, kTimestampFile},
    {QEMJOB_JOB_GETTSP, S, 0, kGetTsp},
    {QEMJOB_JOB_GETOCSP, S, 0, kGetOcsp},
    {kJobVerifyFile, S, V, kVerifyFile},
    {kJobVerifyFileReport, S | kCnnRoadSignFlow, V, kVerifyReport},
    {QEMJOB_JOB_VERIFYDIGEST, S, V, kVerifyDigest},
    {QEMJOB_JOB_VERIFYCERT, S, 0, kVerifyCert},
    {QEMJOB_JOB_SHOWVERIFYREPORT, S, 0, kShowReport},
    {QEMJOB_JOB_SHOWVERIFYRESULT, S, 0, kShowResult},
    {QEMJOB_JOB_ATTACH, S, 0, kAttach},
    {QEMJOB_JOB_DETACH, S, 0, kAttach},
    {QEMJOB_JOB_ENVELOPEFILE, S, R, kFileToFile},
    {QEMJOB_JOB_ENVELOPEDATA, S, R, kEnvelopeData},
    {kJobDevelopFile, S | kCnnRoadInSession, 0, kFileToFile},
    {QEMJOB_JOB_SIGGSIGNATURE, S | kCnnRoadInSession, 0, kDataWithKey},
    {QEMJOB_JOB_SHOWCERT, S, 0, kShowCert},
    {QEMJOB_JOB_SHOWREPORT, S, 0, kShowReport},
    {QEMJOB_JOB_SHOWRESULT, S, 0, kShowResult},
    {QEMJOB_JOB_SHOWCRL, S, 0, kFile},
    {kJobCardSessionOpen, kCnnRoadCardSession, 0, {}},
    {kJobCardSessionClose, kCnnRoadCardSession, 0, {}},
    {QEMJOB_JOB_SELECTCERT, S, 0, {}},
    // The caller's recipients go in preselected; the kernel's recipient dialog lists them.
    {QEMJOB_JOB_REGISTERCERTS2, S, R, {}},
    {QEMJOB_JOB_GETSCTINFO, S, 0, kReader},
    {kJobTokenInfo, S, 0, kReader},
    {kJobCertificateInfo, L, 0, {}},
    {kJobAssemblePkcs7, LI, 0, {}},
    {QEMJOB_JOB_SCT_TRANSMIT, S, 0, kTransmit},
    {kJobCardTransmit, S, 0, kTransmit},
    {QEMJOB_JOB_SC_TRANSMITLIST, S, 0, kTransmit},
    {QEMJOB_JOB_SC_READBINARY, S, 0, kReader},
    {QEMJOB_JOB_SC_READOBJECT, S, 0, kReader},
    {QEMJOB_JOB_CHECKPIN, S, 0, kPin},
    {QEMJOB_JOB_VERIFYPIN, S, 0, kVerifyPin},
    {QEMJOB_JOB_CHANGEPIN, S, 0, kPin},
};

// The lookup halves this range, so a row out of place could make ids unfindable; here it stops the
// build instead. Two rows with one id would pass, since is_sorted accepts equal neighbours, and
// the lookup would return the first of them.
static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const CqemConnectorJobRow& a, const CqemConnectorJobRow& b) {
                               return a.dwId < b.dwId;
                             }));

// The verification report's items: the output mode, the user and account, the files and their
// descriptions, and the four report texts.
bool InVerificationSet(DWORD id) noexcept {
  constexpr DWORD kItems[] = {0x80008000, 0x80008010, 0x80008100, 0x80008110,
                              0x80008120, 0x80008130, 0x80008140, 0x80008150,
                              0x80008160, 0x80008170, 0x80008180, 0x80008190};
  // The last four ids form a run and are tested as a range: 0x80008282 is in and 0x80008284 is
  // out. 0x80008200 is out as well, being in neither the list nor the range.
  return std::find(std::begin(kItems), std::end(kItems), id) != std::end(kItems) ||
         (id >= 0x80008280 && id <= 0x80008283);
}

}  // namespace

const CqemConnectorJobRow* CqemFindConnectorJobRow(DWORD id) noexcept {
  const auto it =
      std::lower_bound(std::begin(kRows), std::end(kRows), id,
                       [](const CqemConnectorJobRow& row, DWORD key) { return row.dwId < key; });
  // The end test comes first, since an id above the last row leaves no row to read. For 0x1102 the
  // search stops at the row of 0x1200, the comparison fails and the answer is null. The pointer
  // leads into the static table, so it stays valid and is not the caller's to free.
  return it != std::end(kRows) && it->dwId == id ? &*it : nullptr;
}

std::span<const CqemConnectorJobRow> CqemConnectorJobRows() noexcept { return kRows; }

bool CqemConnectorJobTakes(DWORD id, CqemConnectorRoad road) noexcept {
  const CqemConnectorJobRow* row = CqemFindConnectorJobRow(id);
  // One common bit is enough. kJobDigestFile with its mask 0x0D takes the server road 0x01 and the
  // local road 0x04, but not the signing road 0x02.
  return row && (row->roads & road) != 0;
}

bool CqemConnectorJobItem(DWORD id, DWORD item) noexcept {
  const CqemConnectorJobRow* row = CqemFindConnectorJobRow(id);
  if (!row) return false;
  // A miss in a group is no refusal: the search goes on to the row's own list, so a row may
  // combine both.
  if ((row->itemSets & kCnnItemsVerification) && InVerificationSet(item)) return true;
  // On an enveloping job 0x80000010 and 0x8000001F, the first and the last of sixteen ids, are
  // accepted here; 0x80000020 falls through to the row's list.
  if ((row->itemSets & kCnnItemsRecipients) && item >= 0x80000010 && item <= 0x8000001F)
    return true;
  return std::find(row->items.begin(), row->items.end(), item) != row->items.end();
}
