// The card applications name the PINs they register in the kernel's language of that moment; a
// language chosen while the kernel runs renames the PINs already registered the same way.
#pragma once

#include <string>

class CqemCardLayer;

// Every registered PIN whose name is one of the card applications' names (in their language
// modules "deu2card"/"eng2card" in folder, which ends with its '/') takes that name in
// language, as the card applications would give it now (German for a language without a
// module). A name of another origin stays. Answers how many PINs were renamed; 0 without the
// modules.
int CqemPinNamesFollowLanguage(CqemCardLayer& cards, const std::string& folder,
                               const std::string& language);
