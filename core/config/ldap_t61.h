// The German letters as directories that store names in T.61 spell them.
#pragma once

#include <span>
#include <string>

// One letter: its UTF-8 bytes, its T.61 bytes (diaeresis 0xC8 + base letter; 0xFB for ß) and
// its UTF-8 bytes as an LDAP escape ("\C3\BC").
struct CqemLdapGermanLetter {
  const char* utf8;
  const char* t61;
  const char* escaped;
};

// Ä, Ö, Ü, ä, ö, ü, ß in this order.
std::span<const CqemLdapGermanLetter> CqemLdapGermanLetters() noexcept;

// The text with every letter of the table replaced by its T.61 bytes, in table order; other
// bytes stay as they are.
std::string CqemLdapToT61(std::string text);
