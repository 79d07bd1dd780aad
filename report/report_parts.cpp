// The report's fixed parts: copied from the generated tables, properties read by element name.
#include "report/report_parts.h"

#include "report/protocol_reader.h"

// Builds a name-to-bytes map from the compiled-in tables, and Get hands out references into it, so
// none of them may be kept across another Load.
void CqemReportParts::Load() {
  m_parts.clear();
  for (const CqemReportPartBytes& part : CqemReportPartTable())
    m_parts[part.name].assign(reinterpret_cast<const char*>(part.bytes), part.size);
}

const std::string& CqemReportParts::Get(const std::string& name) const {
  static const std::string empty;
  const auto found = m_parts.find(name);
  return found == m_parts.end() ? empty : found->second;
}

std::string CqemReportParts::GetPartProperty(unsigned number, const char* element) {
  for (const CqemReportPartProperty& property : CqemReportPropertyTable()) {
    // The first entry with the number decides, even when its text lacks the element; a later
    // duplicate is not looked at.
    if (property.number != number) continue;
    const CqemString value = CqemProtocolReader::ElementContent(element, property.text);
    return std::string(value.GetText(), value.GetLength());
  }
  return {};
}
