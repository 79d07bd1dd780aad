// The job table, in the order of the job ids.
#include "kernel/frame/job_table.h"

#include <algorithm>
#include <iterator>

#include "platform/contract/job_ids.h"
#include "platform/contract/token_ids.h"

namespace {

using W = CqemWorkerClass;
using H = CqemJobHandler;
constexpr BYTE D = kQemRoadDispatch;
constexpr BYTE R = kQemRoadRun;
constexpr BYTE DR = kQemRoadDispatch | kQemRoadRun;

constexpr CqemJobRow kRows[] = {
    {QEMJOB_JOB_SHOWINFO, "QEMJOB_JOB_SHOWINFO", R, H::ProductInfo, W::DataJob, 0},
    {QEMJOB_JOB_MESSAGEBOX, "QEMJOB_JOB_MESSAGEBOX", R, H::MessageBox, W::DataJob, 0},
    {QEMJOB_JOB_EXIT, "QEMJOB_JOB_EXIT", D, H::Exit, W::DataJob, 0},
    {QEMJOB_JOB_DIGESTFILE, "QEMJOB_JOB_DIGESTFILE", D, H::Worker, W::FileJob, 2},
    {QEMJOB_JOB_DIGESTDATA, "QEMJOB_JOB_DIGESTDATA", DR, H::Worker, W::DataJob, 0},
    {QEMJOB_JOB_IDENTIFYFILE, "QEMJOB_JOB_IDENTIFYFILE", D, H::Worker, W::FileJob, 3},
    {QEMJOB_JOB_SIGNFILE, "QEMJOB_JOB_SIGNFILE", D, H::Worker, W::FileJob, 6},
    {QEMJOB_JOB_SIGN_DIGEST, "QEMJOB_JOB_SIGNDIGEST", DR, H::Worker, W::DataJob, 2},
    {QEMJOB_JOB_SIGNDATA, "QEMJOB_JOB_SIGNDATA", DR, H::Worker, W::DataJob, 1},
    {QEMJOB_JOB_SIGNFILES, "QEMJOB_JOB_SIGNFILES", D, H::Worker, W::FileJob, 10},
    {QEMJOB_JOB_SIGNXML, "QEMJOB_JOB_SIGNXML", D, H::Worker, W::FileJob, 7},
    {QEMJOB_JOB_SIGNDIGEST_AUTH, "QEMJOB_JOB_SIGNDIGEST_AUTH", DR, H::Worker, W::DataJob, 2},
    {QEMJOB_JOB_TIMESTAMPFILE, "QEMJOB_JOB_TIMESTAMPFILE", D, H::Worker, W::FileJob, 9},
    {QEMJOB_JOB_GETTSP, "QEMJOB_JOB_GETTSP", DR, H::Worker, W::ServiceJob, 0},
    {QEMJOB_JOB_GETOCSP, "QEMJOB_JOB_GETOCSP", DR, H::Worker, W::ServiceJob, 1},
    {QEMJOB_JOB_VERIFYFILE, "QEMJOB_JOB_VERIFYFILE", DR, H::Worker, W::VerifyJob, 0},
    {QEMJOB_JOB_VERIFYFILE_REPORT, "QEMJOB_JOB_VERIFYFILE_REPORT", D, H::Worker, W::VerifyJob, 2},
    {QEMJOB_JOB_VERIFYDIGEST, "QEMJOB_JOB_VERIFYDIGEST", D, H::Worker, W::VerifyJob, 4},
    {QEMJOB_JOB_VERIFYCERT, "QEMJOB_JOB_VERIFYCERT", DR, H::Worker, W::VerifyJob, 1},
    {QEMJOB_JOB_SHOWVERIFYREPORT, "QEMJOB_JOB_SHOWVERIFYREPORT", DR, H::Worker, W::VerifyJob, 6},
    {QEMJOB_JOB_SHOWVERIFYRESULT, "QEMJOB_JOB_SHOWVERIFYRESULT", DR, H::Worker, W::VerifyJob, 5},
    {QEMJOB_JOB_ATTACH, "QEMJOB_JOB_ATTACHDATA", DR, H::Worker, W::FileJob, 0},
    {QEMJOB_JOB_DETACH, "QEMJOB_JOB_DETACHDATA", DR, H::Worker, W::FileJob, 1},
    {QEMJOB_JOB_ENVELOPEFILE, "QEMJOB_JOB_ENVELOPEFILE", DR, H::Worker, W::FileJob, 4},
    {QEMJOB_JOB_ENVELOPEDATA, "QEMJOB_JOB_ENVELOPEDATA", D, H::Worker, W::FileJob, 8},
    {QEMJOB_JOB_DEVELOPEFILE, "QEMJOB_JOB_DEVELOPEFILE", DR, H::Worker, W::FileJob, 5},
    {QEMJOB_JOB_SIGGSIGNATURE, "QEMJOB_JOB_SIGGSIGNATURE", DR, H::Worker, W::DataJob, 3},
    {QEMJOB_JOB_SHOWCERT, "QEMJOB_JOB_SHOWCERT", D, H::Worker, W::PinJob, 5},
    {QEMJOB_JOB_SHOWREPORT, "QEMJOB_JOB_SHOWVERIFYREPORT", D, H::Worker, W::VerifyJob, 6},
    {QEMJOB_JOB_SHOWRESULT, "QEMJOB_JOB_SHOWVERIFYRESULT", D, H::Worker, W::VerifyJob, 5},
    {QEMJOB_JOB_SHOWCRL, "QEMJOB_JOB_SHOWCRL", DR, H::Worker, W::PinJob, 7},
    {QEMJOB_JOB_SELECTCERT, "QEMJOB_JOB_REGISTERCERTS", DR, H::Worker, W::PinJob, 4},
    {QEMJOB_JOB_REGISTERCERTS2, "QEMJOB_JOB_REGISTERCERTS2", D, H::Worker, W::PinJob, 3},
    {QEMJOB_JOB_GETSCTINFO, "QEMJOB_JOB_GETSCTINFO", DR, H::Worker, W::CardJobWorker, 0},
    {QEMJOB_JOB_GETSCINFO, "QEMJOB_JOB_GETSCINFO", DR, H::Worker, W::CardJobWorker, 1},
    {QEMJOB_JOB_SCT_TRANSMIT, "QEMJOB_JOB_SCT_TRANSMIT", D, H::Worker, W::CardJobWorker, 9},
    {QEMJOB_JOB_SC_TRANSMIT, "QEMJOB_JOB_SC_TRANSMIT", D, H::Worker, W::CardJobWorker, 5},
    {QEMJOB_JOB_SC_TRANSMITLIST, "QEMJOB_JOB_SC_TRANSMITLIST", D, H::Worker, W::CardJobWorker, 6},
    {QEMJOB_JOB_SC_READBINARY, "QEMJOB_JOB_SC_READBINARY", D, H::Worker, W::CardJobWorker, 8},
    {QEMJOB_JOB_SC_READOBJECT, "QEMJOB_JOB_SC_READOBJECT", D, H::Worker, W::CardJobWorker, 7},
    {QEMJOB_JOB_SC_RESERVED, "QEMJOB_JOB_SC_RESERVED", D, H::Worker, W::CardJobWorker, 10},
    {QEMJOB_JOB_HBCISIGNATURE, "QEMJOB_JOB_HBCISIGNATURE", D, H::Worker, W::FileJob, 11},
    {QEMJOB_JOB_HBCIAUTHENTICATE, "QEMJOB_JOB_HBCIAUTHENTICATE", D, H::Worker, W::FileJob, 12},
    {QEMJOB_JOB_SECCOS, "QEMJOB_JOB_SECCOS", D, H::Worker, W::FileJob, 13},
    {QEMJOB_JOB_4600, "QEMJOB_JOB_4600", D, H::Worker, W::FileJob, 14},
    {QEMJOB_JOB_4700, "QEMJOB_JOB_4700", D, H::Worker, W::FileJob, 15},
    {QEMJOB_JOB_SC_SELECTAPP, "QEMJOB_JOB_SC_SELECTAPP", D, H::Worker, W::CardJobWorker, 11},
    {QEMJOB_JOB_SHOWDATA, "QEMJOB_JOB_SHOWDATA", D, H::Worker, W::DataJob, 4},
    {QEMJOB_JOB_CHECKPIN, "QEMJOB_JOB_CHECKPIN", D, H::Worker, W::PinJob, 2},
    {QEMJOB_JOB_VERIFYPIN, "QEMJOB_JOB_VERIFYPIN", D, H::Worker, W::PinJob, 1},
    {QEMJOB_JOB_CHANGEPIN, "QEMJOB_JOB_CHANGEPIN", D, H::Worker, W::PinJob, 0},
};

static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const CqemJobRow& a, const CqemJobRow& b) {
                               return a.dwId < b.dwId;
                             }));

}  // namespace

const CqemJobRow* CqemFindJobRow(DWORD id) noexcept {
  const auto it = std::lower_bound(std::begin(kRows), std::end(kRows), id,
                                   [](const CqemJobRow& row, DWORD key) { return row.dwId < key; });
  return it != std::end(kRows) && it->dwId == id ? &*it : nullptr;
}

std::span<const CqemJobRow> CqemJobRows() noexcept { return kRows; }
