// Reading and writing values of the working document the way every bidding operation does:
// a value is absent when its element is missing or empty; an absent text reads as "" and an
// absent number as 0; numbers are decimal texts with a point; a value written creates its
// element first (at its schema place) and is stored with the element's fixed fraction digits;
// code words ("Yes", "psch", "Bidder", ...) compare without regard to ASCII letter case.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

// The first child of that name, or null (also for a null owner).
GaebElement* childOf(const GaebElement* owner, std::string_view name);
// Along a path of child names ("Award/BoQ/BoQInfo"); null when a link is missing.
GaebElement* pathOf(const GaebElement* owner, std::string_view path);
// The top of the tree the element belongs to.
const GaebElement& documentRoot(const GaebElement& element);
GaebElement& documentRoot(GaebElement& element);

// True when the child exists and its text is not empty.
bool hasValue(const GaebElement* owner, std::string_view name);
// The child's text, "" when absent; textOf also as a QString (UTF-8 decoded).
std::string rawTextOf(const GaebElement* owner, std::string_view name);
QString textOf(const GaebElement* owner, std::string_view name);
// The child's text as a number; 0 when absent, empty or not a decimal text.
double numberOf(const GaebElement* owner, std::string_view name);
// An element's own text as a number (0 as above).
double valueOf(const GaebElement* element);
// The child's text as an integer; false when absent, empty or no integer.
bool integerOf(const GaebElement* owner, std::string_view name, long long& out);
// The child's text equals the word, ASCII letter case ignored; "Yes" for flags.
bool isWord(const GaebElement* owner, std::string_view name, std::string_view word);
bool isYes(const GaebElement* owner, std::string_view name);

// Creates the child when missing and stores the number with the element's fixed fraction
// digits (2 for names without them); returns the child.
GaebElement* storeNumber(GaebElement& owner, std::string_view name, double value);
// The decimal text a stored number gets: fixed digits, a point, no grouping, no "-0".
std::string numberText(double value, int digits);
// Creates the child when missing and sets its text ("" leaves it empty).
GaebElement* storeText(GaebElement& owner, std::string_view name, std::string_view text);
// Removes the first child of that name; false when there was none.
bool removeChild(GaebElement& owner, std::string_view name);

// The BoQInfo of the bill the element belongs to: that of its enclosing BoQ, else (for
// elements above the bill) the document's Award/BoQ/BoQInfo; null when missing.
GaebElement* boqInfoOf(const GaebElement& anyElement);

// The element ID lookup of the whole document the element belongs to; null when none.
GaebElement* findById(const GaebElement& anyElement, std::string_view id);

}  // namespace tendrix
