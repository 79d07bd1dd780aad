// CqemTypedList: base of the owning lists whose elements a CMS stream reader may skip.
#pragma once

#include "core/base/collection.h"

class CqemTypedList {
 public:
  CqemTypedList() = default;
  CqemTypedList(const CqemTypedList&) = delete;
  CqemTypedList& operator=(const CqemTypedList&) = delete;
  // A derived list deletes its elements in its own destructor (DeleteAll) before this runs.
  virtual ~CqemTypedList() = default;

  virtual void DeleteAll() noexcept = 0;
  DWORD GetCount() const noexcept { return m_collection.GetCount(); }

  // Hooks of a list whose parts a CMS stream reader skips: they do nothing and return 1.
  virtual LONG OnStreamRead() { return 1; }
  virtual LONG OnStreamFinish() { return 1; }

 protected:
  CqemCollection m_collection;
};
