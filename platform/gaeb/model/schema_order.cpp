// Child orders of the DA XML elements the bidding side builds, X83 and X84 merged (an X84
// member that the X83 lacks sits where the X84 schema puts it relative to the shared ones).
#include "platform/gaeb/model/internal/schema_order.h"

#include <array>

namespace platform::gaeb::internal {

namespace {

// One row of the lookup table behind SchemaRank. Both views point at string literals, so a row
// owns nothing and stays valid for the whole run.
struct Order {
  std::string_view parent;
  // A name's position in this list is its rank. Exactly one blank must separate two names: a
  // double blank would count as an empty name and raise the later ranks by one, and a missing
  // blank where two literals join would fuse two names into one that matches neither.
  std::string_view children;  // blank-separated, in schema order
};

// The array size follows from the rows, and rows may stand in any order. Parent names must be
// unique, because the search stops at the first match and would never reach a second row.
constexpr std::array kOrders{
    Order{"GAEB", "GAEBInfo PrjInfo Award AddText internaldata"},
    Order{"GAEBInfo", "Version VersDate Date Time ProgSystem ProgName Certific"},
    Order{"PrjInfo", "NamePrj PrjID LblPrj Descrip Cur CurLbl BidCommPerm AlterBidPerm AddText "
                     "UPFracDig CtlgAssign"},
    Order{"Award", "DP AwardInfo OWN CTR Requester CnstSite NotifSite AddText BoQ WgChange"},
    Order{"AwardInfo", "BoQID Cat SpecialType Cur CurLbl BidDate OpenDate OpenTime EvalEnd "
                       "SubmLoc CnstStart CnstEnd ContrNo ContrDate AcceptType AcceptDate "
                       "WarrDur WarrUnit WarrEnd PerformPcnt WarrantPcnt CashDiscount COInfo "
                       "MaintInfo MastAgrInfo CtlgAssign"},
    Order{"OWN", "Address DPNo AwardNo AcctRecNo CntryType CntryName AddText"},
    Order{"CTR", "Address DPNo AwardNo AcctsPayNo BidderNo CntryType CntryName SectorType "
                 "PrefBidType SCType InsAs AddText"},
    Order{"Address", "Name1 Name2 Name3 Name4 Street PCode City Country ILN CtlgAssign Contact "
                     "Phone Fax Email VATID Bank"},
    Order{"BoQ", "BoQInfo BoQBody LotGrp"},
    Order{"BoQInfo", "Name LblBoQ CPVCode CONo COStatus Date OutlCompl BoQBkdn NoUPComps "
                     "LblUPComp1 LblUPComp2 LblUPComp3 LblUPComp4 LblUPComp5 LblUPComp6 LblTime "
                     "CtlgAssign Ctlg Totals QtyDetermInfo"},
    Order{"BoQBkdn", "Type LblBoQBkdn Length Num Alignment"},
    Order{"BoQBody", "Remark PerfDescr BoQCtgy Itemlist"},
    Order{"BoQCtgy", "LblTx CPVCode CONo COStatus ALNBGroupNo ALNBSerNo NotApplBoQ CtlgAssign "
                     "BoQBody Totals"},
    Order{"Item", "ALNGroupNo ALNSerNo NotOffered Accepted Provis NotAppl LumpSumItem HourIt "
                  "KeyIt UPBkdn MarkupIt CONo COStatus RefDescr RefRNo RefPerfNo HoldOutType "
                  "UseDur UseDurLblTime RefBaseItem QtyTBD Qty QtySplit QU UP UPComp1 UPComp2 "
                  "UPComp3 UPComp4 UPComp5 UPComp6 DiscountPcnt IT CtlgAssign VAT TimeQu "
                  "Description BidComm SumDescr SubDescr Product QtyDeterm"},
    Order{"MarkupItem", "ALNGroupNo ALNSerNo Accepted Provis NotAppl HourIt KeyIt CONo COStatus "
                        "RefDescr RefRNo RefPerfNo MarkupType MarkupSubQty ITMarkup Markup "
                        "DiscountPcnt IT Description CtlgAssign"},
    Order{"SubDescr", "SubDNo Description QtySpec QtyTBD Qty QU UPSpec UP UPComp1 UPComp2 "
                      "UPComp3 UPComp4 UPComp5 UPComp6 UPBkdn CtlgAssign"},
    Order{"Remark", "Description CONo CtlgAssign"},
    Order{"PerfDescr", "PerfNo PerfLbl Description CONo CtlgAssign"},
    Order{"Description", "STLBBau StLNo WICNo CompleteText OutlineText"},
    Order{"CompleteText", "ComplTSA ComplTSB DetailTxt OutlineText"},
    Order{"OutlineText", "OutlTSA OutlTxt"},
    Order{"TextComplement", "ComplCaption ComplBodyDec ComplBodyInt ComplBody ComplTail "
                            "CtlgAssign"},
    Order{"Totals", "Total DiscountPcnt DiscountAmt TotAfterDisc TotalLSUM VAT TotalNet "
                    "TotalNetUpComp VATPart VATAmount TotalGross"},
    Order{"QtySplit", "Qty QtyPcnt CtlgAssign"},
    Order{"CtlgAssign", "CtlgID CtlgCode Quantity"},
    Order{"MarkupSubQty", "RefItem SubQty"},
};

}  // namespace

// Gives the zero-based place of child under parent, or -1 when the parent has no row or its row
// lacks the child; a caller cannot tell these two apart. Ranks compare only under the same parent:
// Description is 0 in Remark but 2 in PerfDescr. Matching is case-sensitive.
int SchemaRank(std::string_view parent, std::string_view child) {
  for (const auto& order : kOrders) {
    if (order.parent != parent) continue;
    int rank = 0;
    std::string_view rest = order.children;
    while (!rest.empty()) {
      const auto blank = rest.find(' ');
      // For the last name blank is npos, and substr then takes all that is left. Whole words are
      // compared, so Qty does not match QtySplit. For QtyPcnt in QtySplit, Qty fails at rank 0 and
      // QtyPcnt returns 1.
      const auto word = rest.substr(0, blank);
      if (word == child) return rank;
      ++rank;
      // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
      // loop would never end.
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
    return -1;
  }
  return -1;
}

}  // namespace platform::gaeb::internal
