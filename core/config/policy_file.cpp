// The policy table: parsing "key=type:value" lines and the sorted lookup.
#include "core/config/policy_file.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/base/result_codes.h"
#include "core/ident/data_files.h"
#include "platform/os/ascii_case.h"
#include "platform/os/profile.h"

namespace {

std::string_view View(const CqemString& s) {
  return {reinterpret_cast<const char*>(s.GetData()), s.GetLength()};
}

int CompareNoCase(std::string_view a, std::string_view b) {
  return platform::CompareNoCase(a, b);
}

int CompareEntry(const CqemIniEntry& e, std::string_view section, std::string_view key) {
  const int c = CompareNoCase(View(e.section), section);
  return c ? c : CompareNoCase(View(e.key), key);
}

// A NUL-separated list read with a buffer that doubles while the reader reports it full.
bool ReadList(std::string& buffer, const auto& read) {
  DWORD size = 2048;
  for (;;) {
    try {
      buffer.assign(size, '\0');
    } catch (const std::bad_alloc&) {
      return false;
    }
    const DWORD n = read(buffer.data(), size);
    if (n != size - 2) {
      buffer.resize(n);
      return true;
    }
    if (size > 0x40000000u) return false;
    size *= 2;
  }
}

template <class Each>
void ForEachItem(const std::string& list, Each each) {
  for (size_t pos = 0; pos < list.size();) {
    const size_t end = list.find('\0', pos);
    const size_t stop = end == std::string::npos ? list.size() : end;
    if (stop > pos) each(std::string_view(list).substr(pos, stop - pos));
    pos = stop + 1;
  }
}

DWORD KindOf(std::string_view type) {
  if (CompareNoCase(type, "string") == 0) return CqemIniEntry::kString;
  if (CompareNoCase(type, "dword") == 0) return CqemIniEntry::kDword;
  if (CompareNoCase(type, "long") == 0) return CqemIniEntry::kLong;
  return 0;
}

bool SetView(CqemString& out, std::string_view text) {
  return out.SetBytes(text.data(), static_cast<DWORD>(text.size())) == 1;
}

}  // namespace

DWORD CqemIniTable::Load(const char* path) noexcept {
  std::string sections;
  if (!ReadList(sections, [&](char* buf, DWORD size) {
        return GetPrivateProfileSectionNamesA(buf, size, path);
      }))
    return QEM_E_MEMORY;
  DWORD rc = QEM_S_OK;
  std::string lines;
  ForEachItem(sections, [&](std::string_view rawSection) {
    if (rc != QEM_S_OK) return;
    const std::string sectionName(rawSection);
    if (!ReadList(lines, [&](char* buf, DWORD size) {
          return GetPrivateProfileSectionA(sectionName.c_str(), buf, size, path);
        })) {
      rc = QEM_E_MEMORY;
      return;
    }
    std::string_view section = rawSection;
    while (!section.empty() && section.back() == '/') section.remove_suffix(1);
    ForEachItem(lines, [&](std::string_view line) {
      if (rc != QEM_S_OK) return;
      const size_t eq = line.find('=');
      if (eq == std::string_view::npos) return;
      const size_t colon = line.find(':', eq + 1);
      if (colon == std::string_view::npos) return;
      const DWORD kind = KindOf(line.substr(eq + 1, colon - eq - 1));
      if (!kind) return;
      auto entry = std::unique_ptr<CqemIniEntry>(new (std::nothrow) CqemIniEntry);
      if (!entry || !SetView(entry->section, section) || !SetView(entry->key, line.substr(0, eq)) ||
          !SetView(entry->value, line.substr(colon + 1))) {
        rc = QEM_E_MEMORY;
        return;
      }
      entry->kind = kind;
      rc = Insert(std::move(entry));
    });
  });
  return rc;
}

void CqemIniTable::LoadPolicy() noexcept {
  DeleteAll();
#if !QEM_CONNECTOR_BUILD
  const CqemDataFiles& files = CqemGetDataFiles();
  CqemString path;
  if (files.GetLibraryFolder(path) != QEM_S_OK) return;
  const BYTE last = path.GetLength() ? path.GetData()[path.GetLength() - 1] : 0;
  if (last != '/' && last != '\\') path.AppendChar('/');
  path.Append("qemPolicy.ini");
  // A policy whose origin the checker does not vouch for is not read at all.
  if (!files.MayRead(path)) return;
  if (Load(path.GetText()) != QEM_S_OK) DeleteAll();
#endif
}

DWORD CqemIniTable::Insert(std::unique_ptr<CqemIniEntry> entry) noexcept {
  if (!entry) return QEM_E_NULL_POINTER;
  const LONG pos = FindIndex(entry->section, entry->key);
  if (pos < 0) return QEM_E_EXCEPTION;
  if (static_cast<size_t>(pos) < m_entries.size() &&
      CompareEntry(*m_entries[pos], View(entry->section), View(entry->key)) == 0) {
    m_entries[pos] = std::move(entry);  // the later line wins
    return QEM_S_OK;
  }
  try {
    m_entries.insert(m_entries.begin() + pos, std::move(entry));
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
  return QEM_S_OK;
}

LONG CqemIniTable::FindIndex(const CqemString& section, const CqemString& key) const noexcept {
  return static_cast<LONG>(LowerBound(View(section), View(key)));
}

// The first entry not below the target.
size_t CqemIniTable::LowerBound(std::string_view section, std::string_view key) const noexcept {
  size_t lo = 0, hi = m_entries.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (CompareEntry(*m_entries[mid], section, key) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

const CqemIniEntry* CqemIniTable::Find(const CqemString& section,
                                       const CqemString& key) const noexcept {
  return FindText(View(section), View(key));
}

const CqemIniEntry* CqemIniTable::FindText(std::string_view section,
                                           std::string_view key) const noexcept {
  const size_t pos = LowerBound(section, key);
  if (pos >= m_entries.size()) return nullptr;
  const CqemIniEntry* entry = m_entries[pos].get();
  return CompareEntry(*entry, section, key) == 0 ? entry : nullptr;
}

DWORD CqemIniTable::GetString(const char* section, const char* key,
                              CqemString& out) const noexcept {
  const CqemIniEntry* entry = FindText(section ? section : "", key ? key : "");
  if (!entry) return 0;
  if (entry->kind != CqemIniEntry::kString) return QEM_E_INVALID_PARAMETER;
  return out.SetBytes(entry->value.GetData(), entry->value.GetLength()) == 1 ? QEM_S_OK
                                                                             : QEM_E_MEMORY;
}

DWORD CqemIniTable::GetNumber(const char* section, const char* key, LONG& out) const noexcept {
  const CqemIniEntry* entry = FindText(section ? section : "", key ? key : "");
  if (!entry) return 0;
  if (entry->kind != CqemIniEntry::kLong) return QEM_E_INVALID_PARAMETER;
  char text[64] = {};
  std::memcpy(text, entry->value.GetData(),
              entry->value.GetLength() < 63 ? entry->value.GetLength() : 63);
  out = static_cast<LONG>(std::strtol(text, nullptr, 0));
  return QEM_S_OK;
}

void CqemIniTable::DeleteAll() noexcept {
  while (!m_entries.empty()) m_entries.pop_back();
}

CqemIniTable& CqemGetPolicyTable() noexcept {
  static CqemIniTable table;
  return table;
}
