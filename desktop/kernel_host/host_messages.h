// The kernel host's messages in German and English, chosen by the thread locale.
#pragma once

namespace qem::kernel_host {

struct HostMessages {
  const char* running;     // a kernel already runs in another host
  const char* blocked;     // the start-up mutex stayed with another instance
  const char* loadFailed;  // before the kernel library's path, the entry point and the code
};

inline constexpr HostMessages kGermanMessages{
    "Der  Varentek Quillbox Manager wurde bereits gestartet!",
    "Der Start des Varentek Quillbox Manager wurde durch eine andere Instanz verhindert!",
    "Fehler beim Laden von "};
inline constexpr HostMessages kEnglishMessages{
    "The Varentek Quillbox Manager is currently running!",
    "Start of Varentek Quillbox Manager is canceled by another instance !", "Error loading "};

}  // namespace qem::kernel_host
