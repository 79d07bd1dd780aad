// The card road's kernel-wide objects: the token list, the card layer and the three module
// lists, each built on first use and destroyed when the kernel library is unloaded.
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_list.h"

CqemTokenList& CqemKernelTokenList() {
  static CqemTokenList list;
  return list;
}

CqemCardLayer& CqemKernelCardLayer() {
  static_cast<void>(
      CqemKernelTokenList());  // built first, so it outlives the cards that point at entries
  static CqemCardLayer layer;
  return layer;
}

CqemModuleList& CqemKernelTokenModules() {
  static CqemModuleList list(CqemModuleList::Family::Token);
  return list;
}

CqemModuleList& CqemKernelCardOsModules() {
  static CqemModuleList list(CqemModuleList::Family::CardOs);
  return list;
}

CqemModuleList& CqemKernelCardAppModules() {
  static CqemModuleList list(CqemModuleList::Family::CardApp);
  return list;
}
