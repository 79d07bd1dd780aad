// Folder searches with Windows wildcard rules, as handles of the handle table.
#include "platform/os/find_file.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/ascii_case.h"
#include "platform/os/handles.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/last_error.h"

namespace {

namespace internal = platform::internal;

// The pattern as Windows reads it: a star before a dot stops at the name's last dot, a dot
// before a wildcard or at the end also matches the end of the name, a question mark need not
// consume the end of the name or a dot.
enum class Kind { Literal, Star, StarToLastDot, OneChar, DotOrEnd };
// For a Literal, c is already lower case; the matcher does not read it for the other kinds.
struct Token {
  Kind kind;
  char c;
};

// "*.txt" becomes StarToLastDot and the literals ".txt"; "a.*" becomes literal "a", DotOrEnd,
// Star.
std::vector<Token> Tokenize(std::string_view pattern) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // The zero stands for the end of the pattern, which makes a trailing dot a DotOrEnd.
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (c == '*')
      tokens.push_back({next == '.' ? Kind::StarToLastDot : Kind::Star, c});
    else if (c == '?')
      tokens.push_back({Kind::OneChar, c});
    else if (c == '.' && (next == '\0' || next == '*' || next == '?'))
      tokens.push_back({Kind::DotOrEnd, c});
    else
      tokens.push_back({Kind::Literal, platform::LowerAscii(c)});
  }
  return tokens;
}

// Matches by recursion over pairs of token and name position, keeping each answer so that patterns
// with several stars do not work out the same pair again and again. It holds a reference to the
// tokens and a view of the name, so both must outlive it.
class Matcher {
 public:
  Matcher(const std::vector<Token>& tokens, std::string_view name)
      : m_tokens(tokens),
        m_name(name),
        m_lastDot(name.rfind('.')),
        m_memo((tokens.size() + 1) * (name.size() + 1), -1) {}

  bool Match(std::size_t t, std::size_t n) {
    // The reference stays good through the recursion because m_memo is never resized. Each nested
    // call moves t or n forward, so no pair can ask for itself while it is being computed.
    signed char& memo = m_memo[t * (m_name.size() + 1) + n];
    if (memo < 0) memo = Compute(t, n) ? 1 : 0;
    return memo == 1;
  }

 private:
  bool Compute(std::size_t t, std::size_t n) {
    const bool atEnd = n == m_name.size();
    // The whole name has to be used up, not just its beginning.
    if (t == m_tokens.size()) return atEnd;
    const Token& token = m_tokens[t];
    switch (token.kind) {
      case Kind::Literal:
        return !atEnd && platform::LowerAscii(m_name[n]) == token.c && Match(t + 1, n + 1);
      case Kind::Star:
        // Either the star is done, or it takes one character and stays the current token.
        return Match(t + 1, n) || (!atEnd && Match(t, n + 1));
      case Kind::StarToLastDot: {
        // In "a.b.txt" the last dot is at 3, so the star of "*.txt" can take up to "a.b". A name
        // without a dot can be taken whole, which is how "*." finds "readme" but not "a.b".
        const bool mayTake = !atEnd && (m_lastDot == std::string_view::npos || n < m_lastDot);
        return Match(t + 1, n) || (mayTake && Match(t, n + 1));
      }
      case Kind::OneChar:
        if (atEnd || m_name[n] == '.') return Match(t + 1, n);
        return Match(t + 1, n + 1);
      case Kind::DotOrEnd:
        // For "a.pdf.*" and the name "a.pdf", the dot is passed here and the last star takes
        // nothing.
        if (atEnd) return Match(t + 1, n);
        return m_name[n] == '.' && Match(t + 1, n + 1);
    }
    return false;
  }

  const std::vector<Token>& m_tokens;
  std::string_view m_name;
  std::size_t m_lastDot;
  std::vector<signed char> m_memo;
};

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// The list is complete before the handle exists and does not change afterwards. The mutex guards
// next, so threads sharing a handle do not get the same entry twice.
struct FindObject final : platform::HandleObject {
  std::mutex mutex;
  std::vector<WIN32_FIND_DATAA> entries;
  std::size_t next = 0;
};

// statName is what gets looked up, relative to folderFd; name is what the entry shows. They differ
// when a single file is sought by its full path.
bool MakeEntry(int folderFd, const std::string& name, const char* statName,
               WIN32_FIND_DATAA& entry) {
  // cFileName holds MAX_PATH characters with the terminator, so a longer name is left out of a
  // listing.
  if (name.size() >= MAX_PATH) return false;
  internal::FileFacts facts;
  // A dangling link is still an entry of the folder: describe the link itself.
  if (!internal::QueryFacts(folderFd, statName, facts) &&
      !internal::QueryFacts(folderFd, statName, facts, false))
    return false;
  // The zeroes also end cFileName, since copy writes no terminator.
  entry = WIN32_FIND_DATAA{};
  entry.dwFileAttributes = facts.attributes;
  entry.ftCreationTime = facts.creation;
  entry.ftLastAccessTime = facts.lastAccess;
  entry.ftLastWriteTime = facts.lastWrite;
  // A size of 0x140000000 is split into high 1 and low 0x40000000.
  entry.nFileSizeHigh = static_cast<DWORD>(facts.size >> 32);
  entry.nFileSizeLow = static_cast<DWORD>(facts.size & 0xFFFFFFFFu);
  name.copy(entry.cFileName, name.size());
  return true;
}

// "." and ".." first, then names without regard to case (ties by bytes, so the order is total).
bool ListOrder(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
  auto rank = [](std::string_view name) { return name == "." ? 0 : name == ".." ? 1 : 2; };
  const std::string_view na(a.cFileName), nb(b.cFileName);
  if (rank(na) != rank(nb)) return rank(na) < rank(nb);
  for (std::size_t i = 0; i < na.size() && i < nb.size(); ++i) {
    const char x = platform::LowerAscii(na[i]), y = platform::LowerAscii(nb[i]);
    if (x != y) return x < y;
  }
  if (na.size() != nb.size()) return na.size() < nb.size();
  // Only names that differ in nothing but case get here: "A" comes before "a".
  return na < nb;
}

// Fills the search's entries; returns 0 or the Win32 error (already set).
DWORD Collect(const std::string& path, FindObject& search) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  // The comma sets the last error first and then yields the same code as the result.
  if (HasWildcards(folder)) return SetLastError(ERROR_INVALID_NAME), ERROR_INVALID_NAME;
  if (pattern.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), ERROR_FILE_NOT_FOUND;

  // A plain name is looked up directly, without listing the folder, so case is left to the file
  // system here, unlike in the wildcard search.
  if (!HasWildcards(pattern)) {
    WIN32_FIND_DATAA entry;
    if (!MakeEntry(AT_FDCWD, pattern, path.c_str(), entry))
      return internal::SetPathError(path, errno);
    search.entries.push_back(entry);
    return ERROR_SUCCESS;
  }

  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) {
    // A file standing where the folder should be (ENOTDIR) counts as a missing path too.
    const DWORD code = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                           : platform::Win32ErrorFromErrno(errno);
    return SetLastError(code), code;
  }
  const std::vector<Token> tokens = Tokenize(pattern);
  // These two match any name, so the matcher and its table are not needed for each entry.
  const bool everything = pattern == "*" || pattern == "*.*";
  const bool root = folder.find_first_not_of('/') == std::string::npos;
  while (const dirent* item = readdir(dir.get())) {
    const std::string name = item->d_name;
    if (root && (name == "." || name == "..")) continue;  // a drive's root has neither
    if (!everything && !Matcher(tokens, name).Match(0, 0)) continue;
    WIN32_FIND_DATAA entry;
    // An entry that cannot be described, such as one deleted since readdir returned it, is skipped
    // and does not fail the search.
    if (MakeEntry(dirfd(dir.get()), name, name.c_str(), entry)) search.entries.push_back(entry);
  }
  if (search.entries.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), ERROR_FILE_NOT_FOUND;
  // readdir promises no order, so the list is sorted once, before its first entry is handed out.
  std::sort(search.entries.begin(), search.entries.end(), ListOrder);
  return ERROR_SUCCESS;
}

}  // namespace

namespace platform {

// Building the tokens and the table can throw for lack of memory; the catch keeps that from
// leaving a noexcept function.
bool WildcardMatch(std::string_view pattern, std::string_view name) noexcept {
  try {
    if (pattern == "*" || pattern == "*.*") return true;
    const std::vector<Token> tokens = Tokenize(pattern);
    return Matcher(tokens, name).Match(0, 0);
  } catch (...) {
    return platform::Caught(__func__, false);
  }
}

}  // namespace platform

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) noexcept {
  return internal::Guarded(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
    if (!lpFindFileData) return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    const std::string path = internal::NativePath(lpFileName);
    if (path.empty()) return SetLastError(ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE;
    auto search = std::make_shared<FindObject>();
    // Collect has already set the last error. Its success means at least one entry, which the
    // front() below relies on.
    if (Collect(path, *search) != ERROR_SUCCESS) return INVALID_HANDLE_VALUE;
    *lpFindFileData = search->entries.front();
    // Entry 0 is handed out by this call, so FindNextFileA goes on from 1.
    search->next = 1;
    const DWORD token = platform::HandleInsert(search);
    SetLastError(ERROR_SUCCESS);
    return platform::TokenToHandle(token);
  });
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto search = platform::HandleGet<FindObject>(hFindFile);
    if (!search) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    if (!lpFindFileData) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    std::lock_guard lock(search->mutex);
    // At the end next stays where it is and the caller's structure is not written, so further
    // calls give the same answer.
    if (search->next >= search->entries.size()) return SetLastError(ERROR_NO_MORE_FILES), FALSE;
    *lpFindFileData = search->entries[search->next++];
    return TRUE;
  });
}

BOOL FindClose(HANDLE hFindFile) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The kind is checked before the erase, so that a handle of another sort passed here by
    // mistake stays open. The erase's own result counts too, in case the handle goes between the
    // two calls.
    if (!platform::HandleGet<FindObject>(hFindFile) ||
        !platform::HandleErase(platform::HandleToToken(hFindFile)))
      return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    return TRUE;
  });
}
