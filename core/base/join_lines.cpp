// Multi-line display texts put on one line for list views.
#include "core/base/join_lines.h"

void CqemJoinLines(CqemString& text) {
  (void)text.Replace("\r\n", ", ");
  while (text.GetLength() >= 2 && text.GetData()[text.GetLength() - 2] == ',' &&
         text.GetData()[text.GetLength() - 1] == ' ')
    text.SetLength(text.GetLength() - 2);
}
