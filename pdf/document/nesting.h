// The nesting scope of the composite readers: deeper than the limit, a value reads as length 0.
#pragma once

#include "pdf/document/document.h"

namespace qem::pdf {

class NestingScope {
 public:
  explicit NestingScope(CPDFDoc* doc) : m_doc(doc), m_entered(doc && doc->EnterNesting()) {}
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
  ~NestingScope() {
    if (m_entered) m_doc->LeaveNesting();
  }
  explicit operator bool() const { return m_entered; }

 private:
  CPDFDoc* m_doc;
  bool m_entered;
};

}  // namespace qem::pdf
