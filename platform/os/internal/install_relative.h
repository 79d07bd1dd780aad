// Paths inside the installation as the machine hive stores them: relative to the installation
// folder, so that a copied or moved installation runs where it lies.
#pragma once

#include <string>
#include <string_view>

namespace platform::internal {

// Stands for the installation folder (without its trailing separator) in the hive's text.
inline constexpr std::string_view kInstallFolderToken = "%QEM_INSTALL_DIR%";

// Every place where text names the folder (folder without a trailing separator; a path that
// starts there, or the folder itself) takes the token instead. Text in which the folder is
// only part of a longer name stays as it is.
std::string ToInstallRelative(std::string_view text, std::string_view folder);
// The token back to the folder.
std::string FromInstallRelative(std::string_view text, std::string_view folder);

}  // namespace platform::internal
