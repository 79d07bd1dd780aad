// The registry's key tree, the hives that keep it in files, and the merged HKCR view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os/internal/reg_text.h"
#include "platform/os/internal/stored_file.h"
#include "platform/os/types.h"

namespace platform::internal {

struct RegValue {
  std::string name;
  DWORD type = 0;
  std::string data;  // stored form (see NormaliseValueData)
};

// One key: values in creation order, subkeys sorted by folded name.
class RegKey final {
 public:
  explicit RegKey(std::string name);

  const std::string& Name() const { return m_name; }
  const std::string& Fold() const { return m_fold; }

  const std::vector<std::unique_ptr<RegKey>>& Children() const { return m_children; }
  RegKey* FindChild(std::string_view fold) const;
  // The child of that name, created when missing (*created tells).
  RegKey& ObtainChild(std::string_view name, bool* created = nullptr);
  bool RemoveChild(std::string_view fold);

  const std::vector<RegValue>& Values() const { return m_values; }
  const RegValue* FindValue(std::string_view fold) const;
  void SetValue(std::string_view name, DWORD type, std::string data);
  bool RemoveValue(std::string_view fold);

  void Clear();

 private:
  std::size_t LowerBound(std::string_view fold) const;

  std::string m_name;
  std::string m_fold;
  std::vector<std::unique_ptr<RegKey>> m_children;
  std::vector<RegValue> m_values;
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // folded name -> m_values index
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> m_valueIndex;
};

// Follows folded names down from a key; null when one is missing.
const RegKey* WalkKey(const RegKey* from, const std::vector<std::string>& fold,
                      std::size_t begin = 0);
RegKey* WalkKey(RegKey* from, const std::vector<std::string>& fold, std::size_t begin = 0);

// Applies parsed sections of one root onto a tree; prefix (names) is put before each path
// (Software\Classes for HKEY_CLASSES_ROOT sections).
void ApplySections(RegKey& root, const std::vector<const RegTextSection*>& sections,
                   const std::vector<std::string>& prefix);

// A key as readers see it: for HKEY_CLASSES_ROOT the user's key over the machine's, elsewhere
// just one key. Either pointer may be null; neither means "no such key".
struct KeyView {
  const RegKey* primary = nullptr;
  const RegKey* fallback = nullptr;

  bool Exists() const { return primary || fallback; }
  bool Merged() const { return primary && fallback; }
  const RegKey* Any() const { return primary ? primary : fallback; }
  KeyView Child(std::string_view fold) const;
  const RegValue* FindValue(std::string_view fold) const;
  // Names of subkeys (sorted, each once) and of values (primary's, then the fallback's others).
  std::vector<std::string> SubkeyNames() const;
  std::vector<std::string> ValueNames() const;
};

// Appends the view and everything below it as .reg sections under fullPath. A root's own
// section is left out when it has no values. With an installation folder, text values name it
// by its token (install_relative.h): the machine hive's own file.
void AppendViewText(std::string& out, const KeyView& view, std::string& fullPath, bool isRoot,
                    std::string_view installFolder = {});

enum class HiveId { Machine, User };

// One hive file and its cached tree. Not thread-safe: the registry serialises calls.
class Hive final {
 public:
  explicit Hive(HiveId id);

  // Brings the tree up to date with the file (missing file: empty tree).
  DWORD Refresh();
  const RegKey& Root() const { return m_root; }
  std::string_view RootName() const;
  // Changes with every load and every write; never repeats within a process.
  std::uint64_t Generation() const { return m_generation; }
  FILETIME LastWriteTime() const { return m_stamp.LastWriteTime(); }

  // Locks the file, reloads it, runs change and writes the result. change sets *changed when
  // it altered the tree; it must return its error before altering anything. Nothing is written
  // unless something changed; a failed write discards the change.
  DWORD Modify(const std::function<DWORD(RegKey& root, bool& changed)>& change);

  // Drops the cached tree; the next Refresh reads the file.
  void Forget();

 private:
  const std::string& CurrentPath();
  DWORD Load(const std::string& path);

  HiveId m_id;
  RegKey m_root;
  bool m_loaded = false;
  bool m_intact = true;  // the file parsed completely, so rewriting it loses nothing
  std::string m_loadedPath;
  FileStamp m_stamp;
  UniqueFd m_pin;
  std::uint64_t m_generation = 0;
  std::string m_folder;  // the folder m_path was made from
  std::string m_path;
};

}  // namespace platform::internal
