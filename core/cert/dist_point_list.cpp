// CqemDistPointList: reading and text of a certificate's CRL distribution points.
#include "core/cert/dist_point_list.h"

#include "core/cert/certificate.h"
#include "core/cert/general_names.h"
#include "core/cert/internal/cert_text.h"
#include "core/base/der_cursor.h"
#include "core/ident/suite_ids.h"

#include <memory>
#include <new>

// Turns the SEQUENCE OF DistributionPoint into owned point objects, joins their texts, and hands
// names of kind 0x86 from a certificate's points to a callback. Each point gets its own copy of
// its element before it parses itself, and it joins the list after a successful parse. The
// certificate walk builds a temporary list per extension, so the strings passed to the callback
// live no longer than that call's list.
DWORD CqemDistPointList::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  DeleteAll();
  CqemDerCursor list;
  if (cursor) list.SetToElement(*cursor);
  if (list.ReadNext(source) != 0x30) return 0;
  CqemDerCursor c;
  c.SetToElement(list);
  for (LONG tag = c.ReadNext(source); tag > 0; tag = c.ReadNext(source)) {
    try {
      auto point = std::make_unique<CqemDistPoint>();
      // A failed copy or parse skips Add, and the unique_ptr then frees the half-read point.
      if (source.GetTlv(point->m_der, c) != 1 || point->ReadDer() != QEM_S_OK) continue;
      Add(std::move(point));
    } catch (const std::bad_alloc&) {
      // A point that cannot be kept is dropped.
    }
  }
  return GetCount() ? QEM_S_OK : 0;
}

DWORD CqemDistPointList::GetText(CqemString& out, DWORD mode) const noexcept {
  CqemString text;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemString point;
    if (GetAt(i)->GetText(point, mode) != QEM_S_OK) continue;
    if (text.GetLength()) text.Append(qem::cert::kCrLf);
    text.AppendString(point);
  }
  out.MoveFrom(text);
  return out.GetLength() ? QEM_S_OK : 0;
}

void CqemForEachDistributionPointUri(const CqemCertificate& certificate,
                                     const std::function<bool(const CqemString&)>& visit) {
  constexpr BYTE kUri = 0x86;
  CqemExtension* extension = nullptr;
  // FindExtension returns the number of matches, so n runs through repeated extensions: with two
  // matches, n = 0 and 1 are visited and 2 > 2 ends the loop.
  for (WORD n = 0; certificate.m_extensions.FindExtension(kQemIdCrlDistributionPoints, &extension, n) > n; ++n) {
    if (!extension) continue;
    CqemDerCursor octets;
    if (octets.ReadNext(extension->m_value) != 0x04) continue;
    CqemDistPointList points;
    if (points.ReadDer(extension->m_value, &octets) != QEM_S_OK) continue;
    for (DWORD p = 0; p < points.GetCount(); ++p) {
      const CqemDistPoint* point = points.GetAt(p);
      // A point may carry just reasons or an issuer; it has no name to offer here.
      if (!point || point->m_pointName.IsEmpty()) continue;
      CqemGeneralNames names;
      names.ReadItems(point->m_pointName);
      for (DWORD i = 0; i < names.GetCount(); ++i) {
        const CqemGeneralName* name = names.GetAt(i);
        if (name && name->m_bKind == kUri && visit(name->m_value)) return;
      }
    }
  }
}
