// Who owns what: the administrator test, a file's owner, and machine-owned access modes.
#pragma once

#include <optional>
#include <string>

#include "platform/os/export.h"

namespace platform {

// The process acts as administrator: its effective user is root.
QEM_PLATFORM_API bool IsAdministrator() noexcept;

// The process's effective user id, the one ProcessImage::uid and FileOwner are compared with.
QEM_PLATFORM_API unsigned EffectiveUserId() noexcept;

// The login name of a user id (passwd), none when the id has no entry.
QEM_PLATFORM_API std::optional<std::string> UserNameOf(unsigned uid);

// The owner's uid of the file, folder or link itself (links are not followed); none when the
// path does not exist.
QEM_PLATFORM_API std::optional<unsigned> FileOwner(const std::string& path) noexcept;

// The file (links followed) may be read by users other than its owner (group or other read
// bits): where a secret must not lie. false when the path does not exist.
QEM_PLATFORM_API bool FileReadableByOthers(const std::string& path) noexcept;

// Gives a file or folder the access that shared configuration needs: owned by root (when the
// process may change owners) and the mode given (0755 for folders, 0644 for files, say), so
// every user reads it and only the administrator writes it. A link is left alone. False when
// the path is missing or the mode cannot be set.
QEM_PLATFORM_API bool MakeMachineOwned(const std::string& path, unsigned mode) noexcept;

}  // namespace platform
