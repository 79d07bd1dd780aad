// Adding areas, joining neighbours and the gaps of CFileAreaMap.
#include "viewer/tiff/file_area_map.h"

#include <algorithm>

// Keeps the areas of a file of m_nTotal bytes as (start, length) pairs sorted by start and derives
// the gaps from them on request. Add sends refused areas to Show, inserts the others in order and
// joins those that touch, so the gap methods can walk the list once from front to back. Reset has
// to come before Add, because with the initial total of 0 every start is refused; a negative total
// counts as 0.
void CFileAreaMap::Reset(std::int64_t total) {
  m_areas.clear();
  m_nTotal = std::max<std::int64_t>(total, 0);
}

void CFileAreaMap::Show(UINT id, bool once) {
  const bool shown = std::find(m_shown.begin(), m_shown.end(), id) != m_shown.end();
  if (!(once && shown) && !m_bQuiet && m_notify) m_notify(id);
  // The id is recorded even when nothing was shown because of m_bQuiet or an unset m_notify, so a
  // later call with once set stays silent too.
  if (!shown && m_shown.size() < kShownIdsRoom) m_shown.push_back(id);
}

void CFileAreaMap::Add(std::int64_t start, std::int64_t length) {
  const std::int64_t n = std::max<std::int64_t>(length, 0);
  if (start < 0 || start >= m_nTotal || start + n > m_nTotal) {
    Show(kTextOutsideFile, false);
    return;
  }
  const std::int64_t end = start + n;
  for (const auto& [s, l] : m_areas) {
    // The strict comparisons let touching areas pass. With (10, 10) stored, (15, 10) fails the
    // first test, (5, 10) the second as its end 15 lies inside, and (20, 5) none.
    if ((s < start && start < s + l) || (s < end && end < s + l) || (start < s && s + l < end)) {
      Show(kTextOverlap, true);
      return;
    }
  }
  const auto at = std::find_if(m_areas.begin(), m_areas.end(),
                               [start](const auto& area) { return area.first >= start; });
  m_areas.insert(at, {start, n});
  // Neighbours that touch become one area.
  for (std::size_t i = 0; i + 1 < m_areas.size();) {
    if (m_areas[i].first + m_areas[i].second == m_areas[i + 1].first) {
      m_areas[i].second += m_areas[i + 1].second;
      m_areas.erase(m_areas.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      i = 0;
    } else {
      ++i;
    }
  }
}

int CFileAreaMap::GetGapCount() const noexcept {
  if (m_areas.empty()) return 1;
  // n separate areas leave n + 1 gaps, less one for each file end that is covered: (10, 10) and
  // (30, 70) of 100 give 3 - 1 = 2.
  int count = static_cast<int>(m_areas.size()) + 1;
  if (m_areas.front().first == 0) --count;
  if (m_areas.back().first + m_areas.back().second == m_nTotal) --count;
  return count;
}

std::int64_t CFileAreaMap::GetGapStart(int index) const noexcept {
  if (index < 0 || index >= GetGapCount() || m_areas.empty()) return 0;
  const bool leading = m_areas.front().first > 0;
  if (leading) {
    if (index == 0) return 0;
    // Gap 0 lies before the first area here, so gap i follows area i - 1; without a leading gap it
    // follows area i.
    const auto& area = m_areas[static_cast<std::size_t>(index - 1)];
    return area.first + area.second;
  }
  const auto& area = m_areas[static_cast<std::size_t>(index)];
  return area.first + area.second;
}

std::int64_t CFileAreaMap::GetGapLength(int index) const noexcept {
  if (m_areas.empty()) return index < 0 || index == 0 ? m_nTotal : 0;
  if (index < 0) {
    std::int64_t sum = std::max<std::int64_t>(m_areas.front().first, 0);
    for (std::size_t i = 1; i < m_areas.size(); ++i)
      sum += m_areas[i].first - (m_areas[i - 1].first + m_areas[i - 1].second);
    sum += m_nTotal - (m_areas.back().first + m_areas.back().second);
    return sum;
  }
  if (index >= GetGapCount()) return 0;
  const bool leading = m_areas.front().first > 0;
  // Index of the area that ends the gap; behind the last area the file end does.
  const std::size_t following = static_cast<std::size_t>(leading ? index : index + 1);
  const std::int64_t next = following < m_areas.size() ? m_areas[following].first : m_nTotal;
  return next - GetGapStart(index);
}
