// StagedRoad: the staged connector qemCnn.so in this process, driving the real road (job
// server, kernel host qemSEMx, kernel, options server qemCFGo, tray) headless.
//
// The run keeps its own folders under runDir: a root holding a copy of the stage's registry
// (with the number and text options a caller adds to the machine options key), runtime and profile
// folders, and a dialog script that confirms every dialog on the offscreen platform. As root
// a private pcscd without readers is the smart-card service. Shutdown() (also the destructor)
// runs the kernel's exit job and waits for the servers to end, stopping any that stay. A road
// still open when the thread that made it ends (one held in a static object ends after the
// thread's own objects, which its shutdown needs) is shut down at that thread's end.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"
#include "testing/pcsc/pcsc_daemon.h"

namespace qem::testing {

class StagedRoad {
 public:
  using Value = std::variant<std::string, LONG>;
  using Items = std::vector<std::pair<DWORD, Value>>;
  // Named items (text id, text value), as the PDF jobs take folders and signature variables.
  using Named = std::vector<std::pair<std::string, std::string>>;

  // `readers`: reader lines for the private pcscd (cards are put in by the caller);
  // `dialogSteps`: script steps written before the road's own, which confirm every dialog;
  // `textOptions`: text options (the user-interface language, option 2 "eng").
  StagedRoad(const std::string& stage, const std::string& runDir,
             const std::vector<std::pair<DWORD, DWORD>>& numberOptions = {},
             const std::vector<PcscReaderLine>& readers = {}, const std::string& dialogSteps = {},
             const std::vector<std::pair<DWORD, std::string>>& textOptions = {});
  ~StagedRoad();
  StagedRoad(const StagedRoad&) = delete;
  StagedRoad& operator=(const StagedRoad&) = delete;

  // One job: SetJob, its items, DoJob, then read (while the job is open), CloseJob; the first
  // result that is not 0x21000001, else DoJob's.
  DWORD Run(DWORD job, const Items& items, const std::function<void()>& read = {});
  // The same with named items set before the numbered ones.
  DWORD Run(DWORD job, const Named& named, const Items& items,
            const std::function<void()>& read = {});
  // The same with flags given to every call of the job (bit 30: the connector's local mode).
  DWORD Run(DWORD job, const Items& items, LONG flags, const std::function<void()>& read = {});
  // SetJob, the one item, CloseJob, without DoJob: SetJob's stored result when it is no success,
  // else SetData's (its return when negative). Whether a job takes an item.
  DWORD Set(DWORD job, DWORD item, const Value& value, LONG flags = 0);
  // A text or number item of the open job as text; empty when it has none.
  std::string Item(DWORD id, LONG flags = 0);
  // The soft token's container from the card report of its reader, asked until the card
  // application has registered the key; empty when it never did.
  std::string SoftTokenContainer();
  // The same for the card in `reader`.
  std::string CardContainer(const std::string& reader);
  // A number option as the staged options server holds it now; nullopt when unreadable.
  std::optional<DWORD> Option(DWORD id);
  // A text option the same way.
  std::optional<std::string> TextOption(DWORD id);
  // The texts the kernel host's dialog script logged for the field of each dialog of that object
  // name it answered with the field shown (a step's show=field, given in dialogSteps), in order.
  std::vector<std::string> ShownInDialogs(const std::string& dialog,
                                          const std::string& field) const;
  // The private pcscd stopped (as a crash or an upgrade stops it) and started again on the same
  // socket and reader lines, under the running servers; cards are put in again by the caller.
  // Nothing without a private pcscd.
  void StopCardService();
  void StartCardService();
  // KAVR_ReleaseAPI's return.
  LONG Release() { return m_release ? m_release() : 0; }
  // The exit job, then the wait: true when every server ended by itself. Once.
  bool Shutdown();

  const std::string& Stage() const { return m_stage; }

 private:
  class OpenRoads;

  template <class F>
  F Bind(const char* name);
  DWORD RunWith(DWORD job, const Named& named, const Items& items, LONG flags,
                const std::function<void()>& read);

  std::string m_stage;
  std::string m_runDir;
  std::optional<PcscDaemon> m_pcscd;
  std::vector<PcscReaderLine> m_readers;
  bool m_privatePcscd = false;
  HMODULE m_library = nullptr;
  LONG (*m_setJob)(VARIANT, LONG, LONG*) = nullptr;
  LONG (*m_setData)(VARIANT, VARIANT, LONG, LONG*) = nullptr;
  LONG (*m_doJob)(VARIANT, LONG, LONG*) = nullptr;
  LONG (*m_getData)(VARIANT, LONG, VARIANT*, LONG*) = nullptr;
  LONG (*m_closeJob)(LONG, LONG*) = nullptr;
  LONG (*m_release)() = nullptr;
  bool m_shutDown = false;
  bool m_namedPcscSocket = false;  // PCSCLITE_CSOCK_NAME set by this road
  std::thread::id m_owner;
  OpenRoads* m_openOn = nullptr;  // the owner thread's list while this road is open on it
};

}  // namespace qem::testing
