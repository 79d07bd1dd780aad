// CqemNamedProps: look-up and setting by name.
#include "pdf/syntax/named_props.h"

#include <cstddef>

// Names and values sit in two parallel vectors, an entry having the same index in both. Find
// searches linearly and case-sensitively; Get and Set reject null before calling it, since
// comparing a std::string with a null pointer is undefined.
int CqemNamedProps::Find(const char* name) const {
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (m_names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

std::string CqemNamedProps::Get(const char* name) const {
  if (!name) return {};
  const int i = Find(name);
  return i < 0 ? std::string() : m_values[static_cast<std::size_t>(i)];
}

void CqemNamedProps::Set(const char* name, const char* value) {
  if (!name) return;
  const int i = Find(name);
  if (i >= 0) {
    m_values[static_cast<std::size_t>(i)] = value ? value : "";
  } else if (value) {
    // Both vectors grow together, so the count taken from m_names holds for the values too.
    m_names.emplace_back(name);
    m_values.emplace_back(value);
  }
}

std::string CqemNamedProps::GetNameAt(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= m_names.size()) return {};
  return m_names[static_cast<std::size_t>(i)];
}

std::string CqemNamedProps::GetValueAt(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= m_values.size()) return {};
  return m_values[static_cast<std::size_t>(i)];
}

void CqemNamedProps::RemoveAll() {
  m_names.clear();
  m_values.clear();
}
