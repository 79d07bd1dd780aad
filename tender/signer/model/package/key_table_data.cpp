#include "tender/signer/model/package/content_node.h"
#include "tender/signer/model/package/key_table_data.h"

namespace tenmark {

bool FormDefinition::numGrouping() const {
  return format.isNull() || format.attribute("numGrouping", "true").compare("false", Qt::CaseInsensitive) != 0;
}

// Never destroyed: the package object empties them when it closes, also at program exit, after
// statics made later than it would already be gone.
MantelbogenData& mantelbogenData() {
  static auto* data = new MantelbogenData;
  return *data;
}

FormDefinition& formDefinition() {
  static auto* definition = new FormDefinition;
  return *definition;
}

TenderInfo& tenderInfo() {
  static auto* info = new TenderInfo;
  return *info;
}

ContentNode* ContentNode::findChild(const QString& name) const {
  for (const auto& child : children)
    if (child->entry.name == name) return child.get();
  return nullptr;
}

}  // namespace tenmark
