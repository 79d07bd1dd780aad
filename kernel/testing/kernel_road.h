// The kernel's card road in this process over a private installation, as the road tests and
// benches of several components drive it: the module lists load one folder's modules, the
// reader list watches, and the identification routine runs on a reader's entry.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/types.h"

class CqemIdentifyThread;
class CqemTokenEntry;

namespace kernel_test {

// The stage's German text module in the kernel's language list, loaded once per program;
// whether it loaded.
bool LoadStageGermanTexts();

// Copies the named files from the folder into the installation folder. A file already there is
// kept: a library of an earlier test of the program stays mapped and must not be written over.
void CopyModules(const std::filesystem::path& from, const std::string& folder,
                 std::initializer_list<const char*> names);

// The soft token's installation: the staged qem0pfx, qem1pfx and qem2pfx, qemRegCert, and the
// test PKI's PKCS#12 file as Data/erika.p12, named with the test PIN in qem0pfx.ini. The
// PKCS#12 file is copied with the options given.
void InstallSoftToken(const std::string& folder, std::string_view p12,
                      std::filesystem::copy_options p12Copy);

// The kernel's lists over the folder's modules: the main window, the token, card-OS and
// card-application modules with the host interface handed over, the reader list and its watch;
// data is the certificate folder. Failures are fatal gtest failures (check HasFatalFailure).
void StartKernelRoad(const std::string& folder, const std::string& data);
// Stops what a card event may have started and the watch, empties the lists and the card
// layer, destroys the main window and forgets the events.
void StopKernelRoad();

// The reader list's entry of the reader and its handle; null and 0 when not listed.
std::shared_ptr<CqemTokenEntry> FindReader(const std::string& reader, LONG& index);
// The identification routine on the entry of that handle, with the options of an empty options
// script (QEM_TEST_TMP/options/) and the installation folder; started and stopped, its result
// in GetResult.
std::unique_ptr<CqemIdentifyThread> RunIdentification(LONG index, const std::string& folder);

}  // namespace kernel_test
