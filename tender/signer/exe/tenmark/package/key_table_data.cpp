/*
 * Answers two lookups, a form's number grouping and a node's direct child by name, and hands out
 * three shared records, each built on first call.
 */
#include "tender/signer/exe/tenmark/package/content_node.h"
#include "tender/signer/exe/tenmark/package/key_table_data.h"

namespace tenmark {

bool FormDefinition::numGrouping() const {
  // Only "false", in any letter case, turns grouping off: a null format or missing attribute gives
  // true.
  return format.isNull() || format.attribute("numGrouping", "true").compare("false", Qt::CaseInsensitive) != 0;
}

MantelbogenData& mantelbogenData() {
  static MantelbogenData data;
  return data;
}

FormDefinition& formDefinition() {
  static FormDefinition definition;
  return definition;
}

TenderInfo& tenderInfo() {
  static TenderInfo info;
  return info;
}

ContentNode* ContentNode::findChild(const QString& name) const {
  for (const auto& child : children)
    if (child->entry.name == name) return child.get();
  return nullptr;
}

}  // namespace tenmark
