// CqemNamedProps: named text properties (the signature variables), in order of first setting.
#pragma once

#include <string>
#include <vector>

class CqemNamedProps {
 public:
  CqemNamedProps() = default;
  virtual ~CqemNamedProps() { RemoveAll(); }

  // The value of the first entry whose name equals the name exactly; empty for a null or
  // missing name.
  std::string Get(const char* name) const;
  // The first entry of that name gets the value (empty for a null value); a new name is appended
  // only with a value. A null name does nothing.
  void Set(const char* name, const char* value);
  // Name and value of entry i, empty out of range.
  std::string GetNameAt(int i) const;
  std::string GetValueAt(int i) const;
  int GetCount() const { return static_cast<int>(m_names.size()); }
  void RemoveAll();

 private:
  int Find(const char* name) const;

  std::vector<std::string> m_names;
  std::vector<std::string> m_values;
};
