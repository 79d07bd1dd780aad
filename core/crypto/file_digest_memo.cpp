// The file digests one job has taken (file_digest_memo.h).
#include "core/crypto/file_digest_memo.h"

#include <algorithm>
#include <utility>

#include "platform/os/file.h"

namespace {

// Head of the thread's chain of live memos, linked through m_pOuter.
thread_local CqemFileDigestMemo* t_memo = nullptr;

// A range as the service reads it: start -1 is 0, length -1 the rest of the file.
struct Span {
  ULONGLONG start;
  ULONGLONG length;
  bool operator==(const Span&) const noexcept = default;
};

// Turns both ways of naming a range into one: for a 1000-byte file (-1, -1) and (0, 1000) both
// give {0, 1000}, and (200, -1) gives {200, 800}. A start past the end gives length 0 instead of
// wrapping; an explicit length is not cut to the file's size.
Span SpanOf(const CqemFileDigestMemo::Stamp& stamp, LONG start, LONG length) noexcept {
  const ULONGLONG size = (static_cast<ULONGLONG>(stamp.sizeHigh) << 32) | stamp.sizeLow;
  const ULONGLONG from = start < 0 ? 0 : static_cast<ULONGLONG>(start);
  return {from, length < 0 ? (size > from ? size - from : 0) : static_cast<ULONGLONG>(length)};
}

// Identity only; size and write time are left out so that Keep can find entries of the same file
// in an older state.
bool SameFile(const CqemFileDigestMemo::Stamp& a, const CqemFileDigestMemo::Stamp& b) noexcept {
  return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

}  // namespace

// The initialiser saves the outer memo before the body replaces it.
CqemFileDigestMemo::CqemFileDigestMemo() noexcept : m_pOuter(t_memo) { t_memo = this; }

// Memos must end on the thread that made them, in reverse order of their making, else the chain
// points to a dead one.
CqemFileDigestMemo::~CqemFileDigestMemo() { t_memo = m_pOuter; }

CqemFileDigestMemo* CqemFileDigestMemo::Current() noexcept { return t_memo; }

void CqemFileDigestMemo::Expect(DWORD digestId) {
  if (std::find(m_expected.begin(), m_expected.end(), digestId) == m_expected.end()) m_expected.push_back(digestId);
}

bool CqemFileDigestMemo::StampOf(HANDLE file, Stamp& out) noexcept {
  BY_HANDLE_FILE_INFORMATION facts{};
  if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &facts)) return false;
  out.volume = facts.dwVolumeSerialNumber;
  out.indexHigh = facts.nFileIndexHigh;
  out.indexLow = facts.nFileIndexLow;
  out.sizeHigh = facts.nFileSizeHigh;
  out.sizeLow = facts.nFileSizeLow;
  out.writeLow = facts.ftLastWriteTime.dwLowDateTime;
  out.writeHigh = facts.ftLastWriteTime.dwHighDateTime;
  out.timeStep = platform::FileTimeStep(file);
  return true;
}

bool CqemFileDigestMemo::Find(const Stamp& stamp, DWORD digestId, LONG start, LONG length,
                              CqemString& out) const {
  const Span span = SpanOf(stamp, start, length);
  for (const Entry& entry : m_entries)
    if (entry.stamp == stamp && entry.digestId == digestId && SpanOf(entry.stamp, entry.start, entry.length) == span)
      return out.SetBytes(entry.digest.GetData(), entry.digest.GetLength()) == 1;
  return false;
}

void CqemFileDigestMemo::Keep(const Stamp& before, const Stamp& after, const FILETIME& readBegan,
                              DWORD digestId, LONG start, LONG length, const CqemString& digest) {
  // A file that changed since makes its older digests useless.
  const Span span = SpanOf(after, start, length);
  // Runs before the test below, so outdated entries go even when the new digest is not kept. Other
  // digests and ranges of the unchanged file stay.
  std::erase_if(m_entries, [&](const Entry& entry) {
    return SameFile(entry.stamp, after) &&
           (!(entry.stamp == after) ||
            (entry.digestId == digestId && SpanOf(entry.stamp, entry.start, entry.length) == span));
  });
  // A file written in the time step of the read could be written again without a new time, so
  // its last write must lie a whole step before.
  const ULONGLONG written = (static_cast<ULONGLONG>(before.writeHigh) << 32) | before.writeLow;
  const ULONGLONG began = (static_cast<ULONGLONG>(readBegan.dwHighDateTime) << 32) | readBegan.dwLowDateTime;
  // Both times count 100 ns units. With a two-second step (20,000,000), a file written at 10 s is
  // kept only if the read began after 12 s; exactly 12 s is refused.
  if (!(after == before) || written + before.timeStep >= began) return;
  Entry entry{before, digestId, start, length, CqemString()};
  if (entry.digest.SetBytes(digest.GetData(), digest.GetLength()) != 1) return;
  m_entries.push_back(std::move(entry));
}
