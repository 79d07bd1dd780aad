// NewItem: a value created in its document's pool, which owns it from then on.
#pragma once

#include <memory>

#include "pdf/document/document.h"

template <class T, class... Args>
T* NewItem(CPDFDoc* doc, Args&&... args) {
  return doc->GetPool().template Make<T>(doc, std::forward<Args>(args)...);
}
