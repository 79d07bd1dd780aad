// The key tree, its hive files and the merged view that HKEY_CLASSES_ROOT reads through.
#include "platform/os/internal/registry_hive.h"

#include <algorithm>
#include <cstdlib>

#include "platform/os/folders.h"
#include "platform/os/internal/folder_cache.h"
#include "platform/os/internal/install_relative.h"
#include "platform/os/internal/name_fold.h"
#include "platform/os/registry.h"

namespace platform::internal {
namespace {

std::uint64_t NextGeneration() {
  static std::uint64_t counter = 0;  // callers hold the registry's lock
  return ++counter;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

void AppendKeySection(std::string& out, const KeyView& view, const std::string& fullPath,
                      std::string_view installFolder) {
  AppendRegKeyLine(out, fullPath);
  for (const std::string& name : view.ValueNames()) {
    const RegValue* value = view.FindValue(FoldName(name));
    if (!installFolder.empty() && IsText(value->type))
      AppendRegValueLine(out, value->name, value->type,
                         ToInstallRelative(value->data, installFolder));
    else
      AppendRegValueLine(out, value->name, value->type, value->data);
  }
  out.push_back('\n');
}

// The machine hive's paths read relative to the installation that runs.
std::string_view MachineInstallFolder() {
  static const std::string folder = platform::InstallDir();
  return folder;
}

// They are written relative to it only into the installation's own hive: a private root (a
// test's, QEM_ROOT) is read by programs of other folders too, so it keeps them whole.
std::string_view RelativeWritesFolder(const std::string& hiveFolder) {
  const std::string_view install = MachineInstallFolder();
  if (hiveFolder == install) return install;
  char resolved[4096];
  if (realpath(hiveFolder.c_str(), resolved) && std::string(resolved) + "/" == install) return install;
  return {};
}

}  // namespace

RegKey::RegKey(std::string name) : m_name(std::move(name)), m_fold(FoldName(m_name)) {}

std::size_t RegKey::LowerBound(std::string_view fold) const {
  const auto it = std::lower_bound(
      m_children.begin(), m_children.end(), fold,
      [](const std::unique_ptr<RegKey>& key, std::string_view f) { return key->m_fold < f; });
  return static_cast<std::size_t>(it - m_children.begin());
}

RegKey* RegKey::FindChild(std::string_view fold) const {
  const std::size_t at = LowerBound(fold);
  return at < m_children.size() && m_children[at]->m_fold == fold ? m_children[at].get() : nullptr;
}

RegKey& RegKey::ObtainChild(std::string_view name, bool* created) {
  const std::string fold = FoldName(name);
  const std::size_t at = LowerBound(fold);
  if (created) *created = false;
  if (at < m_children.size() && m_children[at]->m_fold == fold) return *m_children[at];
  if (created) *created = true;
  return **m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(at),
                             std::make_unique<RegKey>(std::string(name)));
}

bool RegKey::RemoveChild(std::string_view fold) {
  const std::size_t at = LowerBound(fold);
  if (at >= m_children.size() || m_children[at]->m_fold != fold) return false;
  m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

const RegValue* RegKey::FindValue(std::string_view fold) const {
  const auto it = m_valueIndex.find(fold);
  return it == m_valueIndex.end() ? nullptr : &m_values[it->second];
}

void RegKey::SetValue(std::string_view name, DWORD type, std::string data) {
  std::string fold = FoldName(name);
  const auto it = m_valueIndex.find(fold);
  if (it != m_valueIndex.end()) {
    RegValue& value = m_values[it->second];
    value.type = type;
    value.data = std::move(data);
    return;
  }
  m_valueIndex.emplace(std::move(fold), m_values.size());
  m_values.push_back(RegValue{std::string(name), type, std::move(data)});
}

bool RegKey::RemoveValue(std::string_view fold) {
  const auto it = m_valueIndex.find(fold);
  if (it == m_valueIndex.end()) return false;
  const std::size_t at = it->second;
  m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(at));
  m_valueIndex.erase(it);
  for (auto& entry : m_valueIndex)
    if (entry.second > at) --entry.second;
  return true;
}

void RegKey::Clear() {
  m_children.clear();
  m_values.clear();
  m_valueIndex.clear();
}

const RegKey* WalkKey(const RegKey* from, const std::vector<std::string>& fold, std::size_t begin) {
  for (std::size_t i = begin; from && i < fold.size(); ++i) from = from->FindChild(fold[i]);
  return from;
}

RegKey* WalkKey(RegKey* from, const std::vector<std::string>& fold, std::size_t begin) {
  for (std::size_t i = begin; from && i < fold.size(); ++i) from = from->FindChild(fold[i]);
  return from;
}

void ApplySections(RegKey& root, const std::vector<const RegTextSection*>& sections,
                   const std::vector<std::string>& prefix) {
  for (const RegTextSection* section : sections) {
    std::vector<std::string> names = prefix;
    names.insert(names.end(), section->path.begin(), section->path.end());
    if (section->remove) {
      RegKey* parent = &root;
      for (std::size_t i = 0; parent && i + 1 < names.size(); ++i)
        parent = parent->FindChild(FoldName(names[i]));
      if (parent) parent->RemoveChild(FoldName(names.back()));
      continue;
    }
    RegKey* key = &root;
    for (const std::string& name : names) key = &key->ObtainChild(name);
    for (const RegTextValue& value : section->values) {
      if (value.remove) {
        key->RemoveValue(FoldName(value.name));
      } else {
        key->SetValue(value.name, value.type, value.data);
      }
    }
  }
}

KeyView KeyView::Child(std::string_view fold) const {
  return KeyView{primary ? primary->FindChild(fold) : nullptr,
                 fallback ? fallback->FindChild(fold) : nullptr};
}

const RegValue* KeyView::FindValue(std::string_view fold) const {
  const RegValue* value = primary ? primary->FindValue(fold) : nullptr;
  return value || !fallback ? value : fallback->FindValue(fold);
}

std::vector<std::string> KeyView::SubkeyNames() const {
  std::vector<std::string> names;
  const auto* a = primary ? &primary->Children() : nullptr;
  const auto* b = fallback ? &fallback->Children() : nullptr;
  std::size_t i = 0, j = 0;
  const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  names.reserve(na + nb);
  while (i < na || j < nb) {  // both lists are sorted by folded name
    if (j >= nb || (i < na && (*a)[i]->Fold() < (*b)[j]->Fold())) {
      names.push_back((*a)[i++]->Name());
    } else if (i >= na || (*b)[j]->Fold() < (*a)[i]->Fold()) {
      names.push_back((*b)[j++]->Name());
    } else {
      names.push_back((*a)[i++]->Name());
      ++j;
    }
  }
  return names;
}

std::vector<std::string> KeyView::ValueNames() const {
  std::vector<std::string> names;
  if (primary)
    for (const RegValue& value : primary->Values()) names.push_back(value.name);
  if (fallback) {
    for (const RegValue& value : fallback->Values())
      if (!primary || !primary->FindValue(FoldName(value.name))) names.push_back(value.name);
  }
  return names;
}

void AppendViewText(std::string& out, const KeyView& view, std::string& fullPath, bool isRoot,
                    std::string_view installFolder) {
  // A root's section is only needed for values on it; every other key is written, so empty
  // keys survive.
  if (!isRoot || !view.ValueNames().empty()) AppendKeySection(out, view, fullPath, installFolder);
  for (const std::string& name : view.SubkeyNames()) {
    const std::size_t length = fullPath.size();
    fullPath += '\\';
    fullPath += name;
    AppendViewText(out, view.Child(FoldName(name)), fullPath, false, installFolder);
    fullPath.resize(length);
  }
}

Hive::Hive(HiveId id) : m_id(id), m_root("") {}

std::string_view Hive::RootName() const {
  return m_id == HiveId::Machine ? kMachineRootName : kUserRootName;
}

const std::string& Hive::CurrentPath() {
  const std::string& folder =
      CachedFolder(m_id == HiveId::Machine ? Folder::Root : Folder::UserConfig);
  if (m_path.empty() || folder != m_folder) {
    m_folder = folder;
    m_path = folder + (m_id == HiveId::Machine ? "registry/hklm.reg" : "hkcu.reg");
  }
  return m_path;
}

DWORD Hive::Refresh() {
  const std::string& path = CurrentPath();
  if (m_loaded && path == m_loadedPath && StampOf(path) == m_stamp) return ERROR_SUCCESS;
  return Load(path);
}

DWORD Hive::Load(const std::string& path) {
  std::string text;
  FileStamp stamp;
  UniqueFd pin;
  const DWORD read = ReadSnapshot(path, text, stamp, pin);
  if (read != ERROR_SUCCESS && read != ERROR_FILE_NOT_FOUND && read != ERROR_PATH_NOT_FOUND)
    return read;
  m_loaded = false;  // until the tree is complete (a parse may run out of memory)
  m_root.Clear();
  m_intact = true;
  if (read == ERROR_SUCCESS) {
    RegTextParse parsed = ParseRegText(text);
    m_intact = parsed.Ok();
    std::vector<const RegTextSection*> mine;
    for (RegTextSection& section : parsed.sections) {
      if (m_id == HiveId::Machine)
        for (RegTextValue& value : section.values)
          if (IsText(value.type)) value.data = FromInstallRelative(value.data, MachineInstallFolder());
      if (section.root == RootName()) {
        mine.push_back(&section);
      } else {
        m_intact = false;  // a section of another root has no place in this file
      }
    }
    ApplySections(m_root, mine, {});
  }
  m_loaded = true;
  m_loadedPath = path;
  m_stamp = stamp;
  m_pin = std::move(pin);
  m_generation = NextGeneration();
  return ERROR_SUCCESS;
}

DWORD Hive::Modify(const std::function<DWORD(RegKey& root, bool& changed)>& change) {
  const std::string path = CurrentPath();
  if (!platform::MakeDirectories(FolderOf(path))) return ERROR_PATH_NOT_FOUND;
  WriterLock lock;
  if (const DWORD err = lock.Acquire(path + ".lock")) return err;
  if (const DWORD err = Refresh()) return err;
  if (!m_intact) return ERROR_BADDB;
  bool changed = false;
  try {
    const DWORD result = change(m_root, changed);
    if (!changed) return result;
    if (result != ERROR_SUCCESS) {
      Forget();
      return result;
    }
    std::string text(kRegHeaderV5);
    text += "\n\n";
    std::string fullPath(RootName());
    AppendViewText(text, KeyView{&m_root, nullptr}, fullPath, true,
                   m_id == HiveId::Machine ? RelativeWritesFolder(m_folder) : std::string_view{});
    const std::string target = ResolveExisting(path);
    FileStamp stamp;
    UniqueFd pin;
    if (const DWORD err = WriteAtomically(target, target + ".tmp", text, stamp, pin)) {
      Forget();  // back to what the file holds
      return err;
    }
    m_stamp = stamp;
    m_pin = std::move(pin);
    m_generation = NextGeneration();
    return ERROR_SUCCESS;
  } catch (...) {
    if (changed) Forget();  // the tree may be half changed; the file is not
    throw;
  }
}

void Hive::Forget() {
  m_loaded = false;
  m_root.Clear();
  m_stamp = FileStamp{};
  m_pin.Reset();
  m_generation = NextGeneration();
}

}  // namespace platform::internal
