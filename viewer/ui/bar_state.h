// The main frame's toolbar layouts in the profile, one per start mode.
#pragma once

#include <QByteArray>
#include <QString>

// Profile of the viewer: HKCU\Software\Quillbox\Varentek Quillbox Viewer. A layout is kept
// under the mode's key (value "State", the frame's saved state) with its bar count in the
// section key + "-Summary" (value "Bars").
namespace qem::viewer {

inline constexpr const char* kBarStateTools = "BarStateTools";
inline constexpr const char* kBarStateX = "BarStateX";
inline constexpr const char* kDefaultBarState = "DefaultBarState";

// "BarStateTools" with the extension, else "BarStateX" with switch X, else "DefaultBarState".
const char* BarStateKey(bool extension, bool exitCodeMode) noexcept;

// The saved state, empty when "Bars" is missing or not above 0.
QByteArray LoadBarState(const char* key);
// Writes state and bar count; false when the profile cannot be written (nothing half-written:
// the count goes last).
bool SaveBarState(const char* key, const QByteArray& state, int bars);

}  // namespace qem::viewer
