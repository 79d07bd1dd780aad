// The trust-basis lines of a signature's details.
#include "core/signer/trust_basis_text.h"

#include "core/base/result_codes.h"
#include "core/base/string_list.h"
#include "core/ident/oid_names.h"

// Appends one block of lines to the text already in out, with the labels fetched through the
// caller's text function. The heading and the level line are always written; the attribute,
// algorithm and suitability lines drop out when their values are empty.
void CqemAppendTrustBasis(CqemString& out, const CqemTrustBasisLines& lines, CqemTrustBasisText text) {
  out.AppendString(text(5107));
  out.Append(":\r\n\t");
  // Level 3 gives text 5087 + 3 = 5090; level 0 and levels above 6 give 5094.
  out.AppendString(text(lines.level >= 1 && lines.level <= 6 ? 5087u + lines.level : 5094u));
  out.Append("\r\n");
  const DWORD count = lines.attributes ? lines.attributes->GetCount() : 0;
  if (count > 0) {
    out.Append("\t(");
    // The test runs before the decrement, so the unsigned index goes from count - 1 down to 0
    // without wrapping.
    for (DWORD a = count; a-- > 0;) {
      CqemString* element = nullptr;
      CqemString name;
      // An element that cannot be fetched leaves an empty name; its separator stays.
      if (lines.attributes->GetAt(a, &element) == QEM_S_OK && element)
        static_cast<void>(CqemOidName(*element, lines.nameForm, name));
      out.AppendString(name);
      if (a > 0) out.Append("; ");
    }
    out.Append(")\r\n");
  }
  // Without either text the line would be a bare ";".
  if (!lines.firstAlgorithm.IsEmpty() || !lines.secondAlgorithm.IsEmpty()) {
    out.Append("\t");
    out.AppendString(lines.firstAlgorithm);
    out.Append(";");
    out.AppendString(lines.secondAlgorithm);
    out.Append("\r\n");
  } else if (!lines.catalogueDescription.IsEmpty()) {
    out.Append("\t");
    out.AppendString(lines.catalogueDescription);
    if (!lines.catalogueVersion.IsEmpty()) {
      const CqemString label = text(831);
      out.Append(" (");
      if (!label.IsEmpty()) {
        out.AppendString(label);
        out.Append(" ");
      }
      out.AppendString(lines.catalogueVersion);
      out.Append(")");
    }
    out.Append("\r\n");
  }
  if (!lines.suitableUntil.IsEmpty()) {
    CqemString line = text(5486);
    static_cast<void>(line.Replace("%1", lines.suitableUntil.GetText()));
    out.Append("\t");
    out.AppendString(line);
    out.Append("\r\n");
  }
}
