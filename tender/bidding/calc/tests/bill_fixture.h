// Small bills written inline for the arithmetic tests, and where the GAEB files are.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"

namespace tendrix::test {

using platform::gaeb::GaebElement;
using platform::gaeb::GXML_GAEB;

inline std::unique_ptr<GXML_GAEB> Xml(const std::string& xml) {
  auto doc = std::make_unique<GXML_GAEB>();
  if (!doc->ReadBytes(xml, "inline")) ADD_FAILURE() << "not well-formed: " << xml;
  return doc;
}

// A DA XML document with one bill: BoQInfo and BoQBody as given, the award's other children
// (AwardInfo, CTR) before the bill, the project's info before the award.
inline std::unique_ptr<GXML_GAEB> Bill(std::string_view info, std::string_view body, std::string_view award = {},
                                       std::string_view project = {}) {
  std::string xml = "<GAEB>";
  if (!project.empty()) xml += "<PrjInfo>" + std::string(project) + "</PrjInfo>";
  xml += "<Award>" + std::string(award) + "<BoQ ID=\"B1\"><BoQInfo>" + std::string(info) + "</BoQInfo><BoQBody>" +
         std::string(body) + "</BoQBody></BoQ></Award></GAEB>";
  return Xml(xml);
}

inline GaebElement& ById(const GXML_GAEB& doc, std::string_view id) {
  GaebElement* e = doc.FindById(id);
  if (!e) throw std::runtime_error("no element " + std::string(id));
  return *e;
}

// The child's text, or "-" when the child is missing.
inline std::string Child(const GaebElement& owner, std::string_view path) {
  const GaebElement* at = &owner;
  while (at && !path.empty()) {
    const auto slash = path.find('/');
    at = at->FirstChild(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at ? at->Text() : std::string("-");
}

inline std::string DataFile(const std::string& name) { return std::string(QEM_GAEB_TEST_DATA) + "/" + name; }

// The shared sample collection, or "" when the checkout does not have it.
inline std::string SamplesDir() {
  const std::string dir = QEM_GAEB_SAMPLES;
  return !dir.empty() && std::filesystem::is_directory(dir) ? dir : std::string();
}

}  // namespace tendrix::test
