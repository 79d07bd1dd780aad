// The quote rule of the jobs' text items.
#include "kernel/jobs/item_quotes.h"

void CqemUnquoteItem(CqemString& text) {
  if (text.GetLength() >= 1 && text.GetData()[0] == '"') {
    CqemString inner;
    static_cast<void>(text.Mid(inner, 1, text.GetLength() >= 2 ? text.GetLength() - 2 : 0));
    text = inner;
  }
}
