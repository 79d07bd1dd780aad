// CqemJobItemCopy: a job object's items read in one call, kept on the job's wrapper.
//
// A job object in another process (the job server's, the kernel host calling back) answers every
// GetData over the wire, and a verification reads some twenty items one at a time. While a
// CqemJobItemCopyScope lives on a job's wrapper, the wrapper asks the job server's copy property
// (kJobItemCopyProperty) once, on its first read, and answers later reads from the copy; its own
// writes go into the copy too. Items others write into the job object meanwhile are not seen. An item the copy leaves out (an
// object, a long text) is asked for by itself; an object without the property is read item by
// item as before. Whoever hands the job object itself to another component (the front modules
// write their results into it) forgets the copy afterwards, so the next read asks again.
#pragma once

#include <map>

#include "platform/automation/owned_variant.h"
#include "platform/os/types.h"

class CqemWrapIqemJob;
class IqemJob;

class CqemJobItemCopy {
 public:
  enum class Answer { Absent, Present, AskAlone };

  // The object's answer to the copy property; false when it has none (or the call failed).
  bool Fetch(IqemJob& job);
  // The item into value (cleared by the caller) when the copy holds it.
  Answer Find(DWORD id, VARIANT& value) const;
  // What a write stored in the object; a value that cannot be copied makes the item asked alone.
  void Put(DWORD id, const VARIANT& value);

 private:
  // VT_EMPTY: the item is in the object, but asked for by itself.
  std::map<DWORD, platform::OwnedVariant> m_items;
};

// Reads of the job through the wrapper come from one copy while the scope lives; nested scopes
// keep the outer one's copy. The copy goes with the outermost scope.
class CqemJobItemCopyScope {
 public:
  explicit CqemJobItemCopyScope(CqemWrapIqemJob& job) noexcept;
  ~CqemJobItemCopyScope();
  CqemJobItemCopyScope(const CqemJobItemCopyScope&) = delete;
  CqemJobItemCopyScope& operator=(const CqemJobItemCopyScope&) = delete;

 private:
  CqemWrapIqemJob& m_job;
  bool m_bOwner;
};
