// CqemHTTPHeaderList: the ordered list of the socket client (header lines, header pairs, libraries).
#pragma once

#include <cstddef>
#include <list>
#include <utility>

// Items are copied in; erasing removes item and entry; a copy of the list copies every item in
// order.
template <class T>
class CqemHTTPHeaderList {
 public:
  using iterator = typename std::list<T>::iterator;
  using const_iterator = typename std::list<T>::const_iterator;

  void Append(const T& item) { m_items.push_back(item); }
  void Append(T&& item) { m_items.push_back(std::move(item)); }
  iterator Erase(iterator at) { return m_items.erase(at); }
  void Clear() noexcept { m_items.clear(); }

  std::size_t Count() const noexcept { return m_items.size(); }
  bool IsEmpty() const noexcept { return m_items.empty(); }
  // The entry at a position, or null past the end.
  const T* GetAt(std::size_t index) const noexcept {
    if (index >= m_items.size()) return nullptr;
    auto it = m_items.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return &*it;
  }

  iterator begin() noexcept { return m_items.begin(); }
  iterator end() noexcept { return m_items.end(); }
  const_iterator begin() const noexcept { return m_items.begin(); }
  const_iterator end() const noexcept { return m_items.end(); }

 private:
  std::list<T> m_items;
};
