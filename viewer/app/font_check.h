// The viewer's check of the fixed-pitch display font, so a warning says when pages of text may
// look different from the original.
#pragma once

// True when "Fonts/cour.ttf" in the Windows folder is one of the accepted releases (its SHA-256
// is in the table); false for another file and for a missing or unreadable one.
bool VerifyFont() noexcept;
