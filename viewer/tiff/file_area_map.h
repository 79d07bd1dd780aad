// CFileAreaMap: which stretches of a file of known length belong to a known structure. Areas
// that leave the file or overlap registered ones are refused with a message; what nothing
// registered are the gaps.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/os/types.h"

class CFileAreaMap final {
 public:
  static constexpr UINT kTextOutsideFile = 1108;
  static constexpr UINT kTextOverlap = 1109;
  static constexpr std::size_t kShownIdsRoom = 20;

  // Shows message text id; not called when quiet.
  using Notify = std::function<void(UINT)>;
  void SetNotify(Notify notify, bool quiet) {
    m_notify = std::move(notify);
    m_bQuiet = quiet;
  }

  // Drops the areas; the messages already shown stay recorded.
  void Reset(std::int64_t total);
  void Add(std::int64_t start, std::int64_t length);
  std::int64_t GetTotal() const noexcept { return m_nTotal; }
  std::size_t GetAreaCount() const noexcept { return m_areas.size(); }
  int GetGapCount() const noexcept;
  std::int64_t GetGapStart(int index) const noexcept;
  // A negative index: the sum of all gaps.
  std::int64_t GetGapLength(int index) const noexcept;

 private:
  void Show(UINT id, bool once);

  std::int64_t m_nTotal = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> m_areas;  // start, length; by start
  std::vector<UINT> m_shown;
  Notify m_notify;
  bool m_bQuiet = false;
};
