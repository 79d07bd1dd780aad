// The staged XML-signature component bound as the kernel's fixed module for one test.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "core/base/result_codes.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_statics.h"

// Loads the XML-signature component from QEM_STAGE_DIR, which must be set, into the kernel's
// shared module and unloads it when the object ends; ask Loaded before using it.
class StagedXmlComponent {
 public:
  StagedXmlComponent()
      : m_module(CqemKernelFixedModules().XmlSignature()),
        m_bLoaded(CqemSucceeded(
            m_module.Load((std::filesystem::path(std::getenv("QEM_STAGE_DIR")) / "qemXMLsig.so").c_str()))) {}
  ~StagedXmlComponent() { static_cast<void>(m_module.Unload()); }
  StagedXmlComponent(const StagedXmlComponent&) = delete;
  StagedXmlComponent& operator=(const StagedXmlComponent&) = delete;

  bool Loaded() const noexcept { return m_bLoaded; }

 private:
  // Must stay declared before m_bLoaded, whose initialiser already loads through it.
  CqemModule& m_module;
  bool m_bLoaded;
};
