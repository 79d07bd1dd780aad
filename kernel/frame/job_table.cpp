// The job table, in the order of the job ids.
#include "kernel/frame/job_table.h"

#include <algorithm>
#include <iterator>

namespace {

using W = CqemWorkerClass;
using H = CqemJobHandler;
constexpr BYTE D = kQemRoadDispatch;
constexpr BYTE R = kQemRoadRun;
constexpr BYTE DR = kQemRoadDispatch | kQemRoadRun;

constexpr CqemJobRow kRows[] = {
    {0x1001, "QEMJOB_JOB_SHOWINFO", R, H::ProductInfo, W::DataJob, 0},
    {0x1002, "QEMJOB_JOB_MESSAGEBOX", R, H::MessageBox, W::DataJob, 0},
    {0x100F, "QEMJOB_JOB_EXIT", D, H::Exit, W::DataJob, 0},
    {0x1100, "QEMJOB_JOB_DIGESTFILE", D, H::Worker, W::FileJob, 2},
    {0x1101, "QEMJOB_JOB_DIGESTDATA", DR, H::Worker, W::DataJob, 0},
    {0x1200, "QEMJOB_JOB_IDENTIFYFILE", D, H::Worker, W::FileJob, 3},
    {0x2000, "QEMJOB_JOB_SIGNFILE", D, H::Worker, W::FileJob, 6},
    {0x2001, "QEMJOB_JOB_SIGNDIGEST", DR, H::Worker, W::DataJob, 2},
    {0x2006, "QEMJOB_JOB_SIGNDATA", DR, H::Worker, W::DataJob, 1},
    {0x2007, "QEMJOB_JOB_SIGNFILES", D, H::Worker, W::FileJob, 10},
    {0x2008, "QEMJOB_JOB_SIGNXML", D, H::Worker, W::FileJob, 7},
    {0x200F, "QEMJOB_JOB_SIGNDIGEST_AUTH", DR, H::Worker, W::DataJob, 2},
    {0x2011, "QEMJOB_JOB_TIMESTAMPFILE", D, H::Worker, W::FileJob, 9},
    {0x2012, "QEMJOB_JOB_GETTSP", DR, H::Worker, W::ServiceJob, 0},
    {0x2021, "QEMJOB_JOB_GETOCSP", DR, H::Worker, W::ServiceJob, 1},
    {0x2100, "QEMJOB_JOB_VERIFYFILE", DR, H::Worker, W::VerifyJob, 0},
    {0x2101, "QEMJOB_JOB_VERIFYFILE_REPORT", D, H::Worker, W::VerifyJob, 2},
    {0x2102, "QEMJOB_JOB_VERIFYDIGEST", D, H::Worker, W::VerifyJob, 4},
    {0x2120, "QEMJOB_JOB_VERIFYCERT", DR, H::Worker, W::VerifyJob, 1},
    {0x2121, "QEMJOB_JOB_SHOWVERIFYREPORT", DR, H::Worker, W::VerifyJob, 6},
    {0x2122, "QEMJOB_JOB_SHOWVERIFYRESULT", DR, H::Worker, W::VerifyJob, 5},
    {0x2201, "QEMJOB_JOB_ATTACHDATA", DR, H::Worker, W::FileJob, 0},
    {0x2202, "QEMJOB_JOB_DETACHDATA", DR, H::Worker, W::FileJob, 1},
    {0x2301, "QEMJOB_JOB_ENVELOPEFILE", DR, H::Worker, W::FileJob, 4},
    {0x2302, "QEMJOB_JOB_ENVELOPEDATA", D, H::Worker, W::FileJob, 8},
    {0x2401, "QEMJOB_JOB_DEVELOPEFILE", DR, H::Worker, W::FileJob, 5},
    {0x2501, "QEMJOB_JOB_SIGGSIGNATURE", DR, H::Worker, W::DataJob, 3},
    {0x2601, "QEMJOB_JOB_SHOWCERT", D, H::Worker, W::PinJob, 5},
    {0x2602, "QEMJOB_JOB_SHOWVERIFYREPORT", D, H::Worker, W::VerifyJob, 6},
    {0x2603, "QEMJOB_JOB_SHOWVERIFYRESULT", D, H::Worker, W::VerifyJob, 5},
    {0x2604, "QEMJOB_JOB_SHOWCRL", DR, H::Worker, W::PinJob, 7},
    {0x3001, "QEMJOB_JOB_REGISTERCERTS", DR, H::Worker, W::PinJob, 4},
    {0x3003, "QEMJOB_JOB_REGISTERCERTS2", D, H::Worker, W::PinJob, 3},
    {0x3201, "QEMJOB_JOB_GETSCTINFO", DR, H::Worker, W::CardJobWorker, 0},
    {0x3202, "QEMJOB_JOB_GETSCINFO", DR, H::Worker, W::CardJobWorker, 1},
    {0x4105, "QEMJOB_JOB_SCT_TRANSMIT", D, H::Worker, W::CardJobWorker, 9},
    {0x4206, "QEMJOB_JOB_SC_TRANSMIT", D, H::Worker, W::CardJobWorker, 5},
    {0x4207, "QEMJOB_JOB_SC_TRANSMITLIST", D, H::Worker, W::CardJobWorker, 6},
    {0x4208, "QEMJOB_JOB_SC_READBINARY", D, H::Worker, W::CardJobWorker, 8},
    {0x4209, "QEMJOB_JOB_SC_READOBJECT", D, H::Worker, W::CardJobWorker, 7},
    {0x4211, "QEMJOB_JOB_SC_RESERVED", D, H::Worker, W::CardJobWorker, 10},
    {0x4400, "QEMJOB_JOB_HBCISIGNATURE", D, H::Worker, W::FileJob, 11},
    {0x4410, "QEMJOB_JOB_HBCIAUTHENTICATE", D, H::Worker, W::FileJob, 12},
    {0x4500, "QEMJOB_JOB_SECCOS", D, H::Worker, W::FileJob, 13},
    {0x4600, "QEMJOB_JOB_4600", D, H::Worker, W::FileJob, 14},
    {0x4700, "QEMJOB_JOB_4700", D, H::Worker, W::FileJob, 15},
    {0x4800, "QEMJOB_JOB_SC_SELECTAPP", D, H::Worker, W::CardJobWorker, 11},
    {0x4900, "QEMJOB_JOB_SHOWDATA", D, H::Worker, W::DataJob, 4},
    {0x01000201, "QEMJOB_JOB_CHECKPIN", D, H::Worker, W::PinJob, 2},
    {0x01000202, "QEMJOB_JOB_VERIFYPIN", D, H::Worker, W::PinJob, 1},
    {0x01000203, "QEMJOB_JOB_CHANGEPIN", D, H::Worker, W::PinJob, 0},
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
