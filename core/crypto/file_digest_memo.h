// CqemFileDigestMemo: the file digests one job has taken, so that the job reads its document
// once although several of its steps ask for the document's digest (the digest handed to the
// caller, the shown-document check, the content digest of a signature or a verification).
//
// While an object lives it is the memo of the thread that made it (an inner one hides an outer
// one until it ends), and CqemCryptoProvider::DigestFile answers from it: a file digested before
// with the same algorithm and range (-1 for the start or the length read as 0 and the rest of
// the file) is not read again while its open handle still shows the
// same file (volume and index), size and last write time. A digest is kept only when those
// facts were the same before and after it was read and the last write lay before the read
// began on the file system's clock, by more than a step of its time stamps where they are
// coarse (FAT's two seconds): a write in the same step would leave the time as it was. So a
// document changed during the job is read again.
//
// Digests the job will ask for later can be named beforehand (Expect): a file read for another
// digest then computes those on the way, with the hash code the crypto service uses, and keeps
// them as well.
#pragma once

#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemFileDigestMemo final {
 public:
  // What a kept digest depends on: the file and its state when it was read.
  struct Stamp {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
    DWORD writeLow = 0;
    DWORD writeHigh = 0;
    ULONGLONG timeStep = 0;  // of the file system's write times, 0 as fine as its clock
    bool operator==(const Stamp&) const noexcept = default;
  };

  CqemFileDigestMemo() noexcept;
  ~CqemFileDigestMemo();
  CqemFileDigestMemo(const CqemFileDigestMemo&) = delete;
  CqemFileDigestMemo& operator=(const CqemFileDigestMemo&) = delete;

  // The memo of the calling thread; null while none lives on it.
  static CqemFileDigestMemo* Current() noexcept;
  // The stamp of an open disk file: false when the system cannot tell.
  static bool StampOf(HANDLE file, Stamp& out) noexcept;

  // A suite digest id the job will ask for too (once each).
  void Expect(DWORD digestId);
  const std::vector<DWORD>& Expected() const noexcept { return m_expected; }

  // The digest kept for the file (by stamp), suite digest id and range: true with it in out.
  bool Find(const Stamp& stamp, DWORD digestId, LONG start, LONG length, CqemString& out) const;
  // Keeps a digest read between the stamps before and after, the read having begun at
  // readBegan (platform::FileClockNow), when the rule above lets it; it replaces one kept for
  // the same file, id and range, and a changed file's older digests go.
  void Keep(const Stamp& before, const Stamp& after, const FILETIME& readBegan, DWORD digestId,
            LONG start, LONG length, const CqemString& digest);

 private:
  struct Entry {
    Stamp stamp;
    DWORD digestId;
    LONG start;
    LONG length;
    CqemString digest;
  };

  std::vector<Entry> m_entries;
  std::vector<DWORD> m_expected;
  CqemFileDigestMemo* m_pOuter;
};
