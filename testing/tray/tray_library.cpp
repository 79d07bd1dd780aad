// The recording tray library qemTrayLib: the eighteen exports, each logged with its arguments.
// TRAY_WITHOUT_HIDE_INFORMATION builds the library without qemHideInformation.
#include <string>

#include "platform/os/types.h"
#include "testing/tray/tray_log.h"

#define QEM_TRAY_API extern "C" __attribute__((visibility("default")))

namespace {

using qem::testing::tray::Record;
using qem::testing::tray::Shown;

std::string N(long value) { return std::to_string(value); }

void ReaderCall(const char* call, const char* reader, LONG value) {
  Record(std::string(call) + " " + Shown(reader) + "|" + N(value));
}

// Marks each load of the library, so a test sees how often it was loaded.
__attribute__((constructor)) void Loaded() { Record("qemTrayLib loaded"); }

}  // namespace

QEM_TRAY_API void qemStartTray(DWORD window, BYTE mode) {
  Record("qemStartTray " + N(static_cast<long>(window)) + "|" + N(mode));
}
QEM_TRAY_API void qemStopTray() { Record("qemStopTray"); }
QEM_TRAY_API void qemAddChipTray(const char* reader, LONG source) {
  ReaderCall("qemAddChipTray", reader, source);
}
QEM_TRAY_API void qemCardAbsent(const char* reader, LONG value) {
  ReaderCall("qemCardAbsent", reader, value);
}
QEM_TRAY_API void qemCardActive(const char* reader, LONG value) {
  ReaderCall("qemCardActive", reader, value);
}
QEM_TRAY_API void qemCardPresent(const char* reader, LONG value) {
  ReaderCall("qemCardPresent", reader, value);
}
QEM_TRAY_API void qemCardIdentify(const char* reader, LONG value) {
  ReaderCall("qemCardIdentify", reader, value);
}
QEM_TRAY_API void qemCardUnknown(const char* reader, LONG value) {
  ReaderCall("qemCardUnknown", reader, value);
}
QEM_TRAY_API void qemCardIdentified(const char* reader, const char* card, LONG value) {
  Record("qemCardIdentified " + Shown(reader) + "|" + Shown(card) + "|" + N(value));
}
QEM_TRAY_API void qemMMVAlert(const char* tip, const char* text, const char* headline) {
  Record("qemMMVAlert " + Shown(tip) + "|" + Shown(text) + "|" + Shown(headline));
}
QEM_TRAY_API void qemStartSEMRotation() { Record("qemStartSEMRotation"); }
QEM_TRAY_API void qemStopSEMRotation() { Record("qemStopSEMRotation"); }
QEM_TRAY_API void qemSetDsgnColors(LONG first, LONG second) {
  Record("qemSetDsgnColors " + N(first) + "|" + N(second));
}
QEM_TRAY_API void qemAddSEMMenuItem(LONG text, LONG command) {
  Record("qemAddSEMMenuItem " + N(text) + "|" + N(command));
}
QEM_TRAY_API void qemAddChipMenuItem(const char* reader, LONG text, LONG command) {
  Record("qemAddChipMenuItem " + Shown(reader) + "|" + N(text) + "|" + N(command));
}
QEM_TRAY_API void qemHideChipIcon(const char* reader) {
  Record("qemHideChipIcon " + Shown(reader));
}
QEM_TRAY_API void qemShowInformation(LONG text) { Record("qemShowInformation " + N(text)); }
#ifndef TRAY_WITHOUT_HIDE_INFORMATION
QEM_TRAY_API void qemHideInformation() { Record("qemHideInformation"); }
#endif
