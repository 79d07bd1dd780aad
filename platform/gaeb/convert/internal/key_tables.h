// The DA 2000 keys and their DA XML elements, per object, for both directions of the
// conversion.
#pragma once

#include <string_view>

namespace platform::gaeb::internal {

// Pairs the keys of each DA 2000 object with DA XML element names, so that a plain field is
// converted by a table row instead of code. MapKeys looks up the left name ignoring case and
// creates an element with the right name, which must therefore be spelled exactly. The flag and
// type tables are read by loops of their own, because there the values are translated too.
inline constexpr const char* kNamespace31 = "http://www.gaeb.de/GAEB_DA_XML/200407";

// Both views point at string literals, which live as long as the program, so rows can be copied
// freely.
struct Pair {
  std::string_view key;
  std::string_view element;
};

// Plain keys of each object, in no particular order (GetOrCreate places them).
inline constexpr Pair kInfoKeys[] = {{"ProgSystem", "ProgSystem"}, {"ProgName", "ProgName"}};
// Tables are kept per object because the same key changes its meaning: "Bez" is LblPrj here but
// LblBoQ in the bill's table.
inline constexpr Pair kPrjKeys[] = {{"Name", "NamePrj"}, {"Bez", "LblPrj"}, {"Beschreib", "Descrip"},
                             {"Wae", "Cur"}, {"WaeBez", "CurLbl"}};
inline constexpr Pair kAwardInfoKeys[] = {{"Wae", "Cur"}, {"WaeBez", "CurLbl"}, {"AngebDatum", "BidDate"},
                                   {"AbgabeOrt", "SubmLoc"}, {"AuftrNr", "ContrNo"}};
inline constexpr Pair kPartyKeys[] = {{"DVNr", "DPNo"}, {"VergNr", "AwardNo"}, {"KreditorNr", "AcctsPayNo"},
                               {"BieterNr", "BidderNo"}, {"ArtStaat", "CntryType"}, {"NameStaat", "CntryName"}};
inline constexpr Pair kAddressKeys[] = {{"Name1", "Name1"}, {"Name2", "Name2"}, {"Name3", "Name3"},
                                 {"Name4", "Name4"}, {"Strasse", "Street"}, {"PLZ", "PCode"},
                                 {"Ort", "City"}, {"LandBez", "Country"}, {"ILN", "ILN"},
                                 {"AnsprPartner", "Contact"}, {"Telefon", "Phone"}, {"Fax", "Fax"},
                                 {"Email", "Email"}, {"UStIdent", "VATID"}};
inline constexpr Pair kBoQInfoKeys[] = {{"Name", "Name"}, {"Bez", "LblBoQ"}, {"AnzEPAnteile", "NoUPComps"},
                                 {"BezEPAnteil1", "LblUPComp1"}, {"BezEPAnteil2", "LblUPComp2"},
                                 {"BezEPAnteil3", "LblUPComp3"}, {"BezEPAnteil4", "LblUPComp4"},
                                 {"BezEPAnteil5", "LblUPComp5"}, {"BezEPAnteil6", "LblUPComp6"},
                                 {"BezZeit", "LblTime"}};
// One of these keys is enough for Totals to be created, for the bill as well as for a section.
inline constexpr Pair kTotalsKeys[] = {{"Summe", "Total"}, {"NachlassProz", "DiscountPcnt"},
                                {"NachlassAbs", "DiscountAmt"}, {"SummeNachNL", "TotAfterDisc"},
                                {"SummePsch", "TotalLSUM"}, {"USt", "VAT"}, {"SummeNetto", "TotalNet"},
                                {"UStBetrag", "VATAmount"}, {"SummeBrutto", "TotalGross"}};
// Whether a value is converted as a number depends on the element name, not on this table.
inline constexpr Pair kItemKeys[] = {{"ZZGruppeNr", "ALNGroupNo"}, {"ZZLfdNr", "ALNSerNo"}, {"Menge", "Qty"},
                              {"ME", "QU"}, {"EP", "UP"}, {"EPAnteil1", "UPComp1"}, {"EPAnteil2", "UPComp2"},
                              {"EPAnteil3", "UPComp3"}, {"EPAnteil4", "UPComp4"}, {"EPAnteil5", "UPComp5"},
                              {"EPAnteil6", "UPComp6"}, {"NachlassProz", "DiscountPcnt"}, {"GB", "IT"},
                              {"Zeit", "TimeQu"}, {"NachtrNr", "CONo"}, {"BezugOZ", "RefRNo"},
                              {"BezugAusfNr", "RefPerfNo"}, {"GBZuschl", "ITMarkup"}, {"Zuschlag", "Markup"}};
// Kept apart from kItemKeys since "J" must become "Yes" and other values must create nothing.
inline constexpr Pair kFlagKeys[] = {{"StPos", "HourIt"}, {"SPos", "KeyIt"}, {"EPAufgl", "UPBkdn"},
                              {"Bezuschl", "MarkupIt"}, {"Entf", "NotAppl"}, {"FrMenge", "QtyTBD"},
                              {"LeitBeschr", "SumDescr"}};
// The left side holds values of "Typ", not keys. Breakdown compares the results with "Item" and
// "Index" to sort the lengths, so renaming those here would turn them into ordinary levels.
inline constexpr Pair kBkdnTypes[] = {{"Los", "Lot"}, {"LVStufe", "BoQLevel"}, {"Position", "Item"}, {"Index", "Index"}};


}  // namespace platform::gaeb::internal
