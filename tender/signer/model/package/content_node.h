// One node of the key table's structure or signature tree: its entry and its children in
// document order. The root's entry is empty.
#pragma once

#include <QString>

#include <array>
#include <vector>

#include "tender/libs/util/ref_counted.h"
#include "tender/signer/model/package/content_entry.h"

namespace tenmark {

class ContentNode : public pelmo::RefCounted {
 public:
  ContentEntry entry;
  std::vector<pelmo::RefPtr<ContentNode>> children;

  // The first child whose entry name is exactly name, else null.
  ContentNode* findChild(const QString& name) const;
};

// The four roots the key table is written from: 0 award documents, 1 contract documents, 2 and
// 3 their signature trees; a null root is skipped. Until the package tree exists they are the
// trees the reader built.
struct RootItems {
  std::array<pelmo::RefPtr<ContentNode>, 4> roots;
};

}  // namespace tenmark
