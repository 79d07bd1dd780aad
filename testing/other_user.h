// Runs of another user: copies of what that user runs, in a folder it can read. A clone may lie
// in a folder only its owner enters (mktemp -d makes 0700), and the build's programs and
// libraries with it; a test that runs something as another user runs copies instead.
#pragma once

#include <string>
#include <vector>

namespace qem::testing {

// Copies the libraries `program` loads from outside the system's folders (as ldd finds them
// with this process's environment) into folder/lib with mode 0755, and answers folder/lib: the
// other user's LD_LIBRARY_PATH. The folders from there up to the test's own temporary folder
// ($QEM_TEST_TMP) are opened for others to search; what lies above is checked, not changed.
std::string CopyLibrariesForOtherUser(const std::string& program, const std::string& folder);

// Copies `program` to folder/name (name empty: the program's own file name) with mode 0755 and
// its libraries as CopyLibrariesForOtherUser does. Answers the copy's path.
std::string CopyForOtherUser(const std::string& program, const std::string& folder,
                             const std::string& name = {});

// folder/lib, where the two above put the libraries.
std::string OtherUserLibraryFolder(const std::string& folder);

// Empty when the user (uid, with the group of the same number and no others) can read and run
// the file at path; otherwise a sentence naming what bars it, for the test to say so.
std::string WhyUserCannotRun(unsigned uid, const std::string& path);

// A command run as an ordinary user sees it, for programs that treat root apart (p11-kit reads
// no user configuration for root): as root, inside a user namespace of its own (`unshare -U`)
// in which it is user `uid`, reaching files with this process's rights; for any other user the
// command as it is. A sentence in `why` and an empty command when no user namespace can be made.
std::vector<std::string> AsOrdinaryUser(std::vector<std::string> command, std::string& why,
                                        unsigned uid = 1000);

}  // namespace qem::testing
