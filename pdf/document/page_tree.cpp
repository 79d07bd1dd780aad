// CPDFDoc's catalog, page tree and form field queries, and the list of update objects.
//
// Trees come from the file: every walk keeps the nodes it has visited and a depth limit, so a
// /Kids or /Parent cycle or an absurdly deep tree answers 0 or null; a load refuses a page tree
// that loops (PageTreeLoops).
#include <climits>
#include <map>
#include <set>
#include <vector>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/document/indirect_object.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/trailer.h"

namespace {

using Numbers = std::pair<int, int>;

// The numbers of the indirect object a tree node stands for: a reference's, an object's, or
// (taken from the parent chain) those of the object that holds a dictionary.
Numbers NumbersOf(CPDFvItem* node) {
  if (!node) return {0, 0};
  return {node->ObjectNumber(), node->Generation()};
}

}  // namespace

CPDFvItem* CPDFDoc::Dereference(CPDFvItem* value) {
  if (value && value->ItemType() == PDF_ITEM_INDIRECT) value = static_cast<CPDFvIndirect*>(value)->GetTarget();
  if (value && value->ItemType() == PDF_ITEM_OBJECT) value = static_cast<CPDFvObject*>(value)->GetValue();
  return value;
}

CPDFvDictionary* CPDFDoc::AsDictionary(CPDFvItem* value) {
  value = Dereference(value);
  return value && value->ItemType() == PDF_ITEM_DICTIONARY ? static_cast<CPDFvDictionary*>(value) : nullptr;
}

CPDFvArray* CPDFDoc::AsArray(CPDFvItem* value) {
  value = Dereference(value);
  return value && value->ItemType() == PDF_ITEM_ARRAY ? static_cast<CPDFvArray*>(value) : nullptr;
}

int CPDFDoc::GetCount(CPDFvDictionary* dictionary) {
  if (!dictionary) return 0;
  CPDFvItem* count = dictionary->Get("/Count", true);
  return count && count->ItemType() == PDF_ITEM_NUMERIC ? static_cast<CPDFvNumeric*>(count)->GetInteger() : 0;
}

int CPDFDoc::GetSize() {
  if (!m_trailer) return 0;
  CPDFvItem* size = m_trailer->GetDictionary()->Get("/Size", true);
  if (!size || size->ItemType() != PDF_ITEM_NUMERIC) return 0;
  const int value = static_cast<CPDFvNumeric*>(size)->GetInteger();
  return value == INT_MIN ? 0 : value - 1;
}

int CPDFDoc::GetPageCount() {
  if (!m_trailer) return 0;
  CPDFvItem* root = m_trailer->GetDictionary()->Get("/Root", true);
  CPDFvDictionary* catalog = AsDictionary(root);
  if (!catalog) {
    m_lastError = root ? qem::pdf::kErrorFileAccess : qem::pdf::kErrorNoCatalog;
    return 0;
  }
  CPDFvDictionary* pages = AsDictionary(catalog->Get("/Pages", true));
  if (!pages) m_lastError = qem::pdf::kErrorNoPageTree;
  return GetCount(pages);
}

bool CPDFDoc::PageTreeLoops() {
  if (!m_trailer) return false;
  CPDFvDictionary* catalog = AsDictionary(m_trailer->GetDictionary()->Get("/Root", true));
  CPDFvDictionary* root = catalog ? AsDictionary(catalog->Get("/Pages", true)) : nullptr;
  if (!root) return false;
  // Depth first with a stack of its own (a tree from the file may be deep): a kid that is still
  // on the path is a loop; a node finished before (shared by two parents) is not walked again.
  enum class Mark { kOnPath, kDone };
  std::map<CPDFvDictionary*, Mark> marks;
  struct Frame {
    CPDFvDictionary* node;
    CPDFvArray* kids;
    int next;
  };
  std::vector<Frame> path;
  const auto enter = [&](CPDFvDictionary* node) {
    const auto [at, fresh] = marks.emplace(node, Mark::kOnPath);
    if (!fresh) return at->second == Mark::kOnPath;
    CPDFvArray* kids = node->GetType() == "/Page" ? nullptr : AsArray(node->Get("/Kids", true));
    path.push_back({node, kids, 0});
    return false;
  };
  if (enter(root)) return true;
  while (!path.empty()) {
    Frame& top = path.back();
    if (!top.kids || top.next >= top.kids->GetCount()) {
      marks[top.node] = Mark::kDone;
      path.pop_back();
      continue;
    }
    CPDFvDictionary* kid = AsDictionary(top.kids->GetAt(top.next++));
    if (kid && enter(kid)) return true;
  }
  // Up from every node reached: each /Parent chain must end.
  std::set<CPDFvDictionary*> ending;
  for (const auto& reached : marks) {
    std::set<CPDFvDictionary*> chain;
    for (CPDFvDictionary* up = reached.first; up && !ending.count(up); up = AsDictionary(up->Get("/Parent", true))) {
      if (!chain.insert(up).second) return true;
    }
    ending.insert(chain.begin(), chain.end());
  }
  return false;
}

bool CPDFDoc::HasAcroForm() {
  if (!m_trailer) return m_lastError = qem::pdf::kErrorNoCatalog, false;
  CPDFvDictionary* catalog = AsDictionary(m_trailer->GetDictionary()->Get("/Root", true));
  if (!catalog) return m_lastError = qem::pdf::kErrorNoCatalog, false;
  return catalog->HasKey("/AcroForm");
}

void CPDFDoc::CollectFieldLeavesIn(CPDFvItem* field, CPDFitemList& list, int depth,
                                   std::set<const CPDFvItem*>& visited) {
  CPDFvDictionary* dictionary = AsDictionary(field);
  if (!dictionary || depth > qem::pdf::kMaxTreeDepth || !visited.insert(dictionary).second) return;
  CPDFvItem* kids = dictionary->Get("/Kids", true);
  if (!kids) {
    list.Add(dictionary);
    return;
  }
  if (kids->ItemType() != PDF_ITEM_ARRAY) return;
  auto* array = static_cast<CPDFvArray*>(kids);
  for (int i = 0; i < array->GetCount(); ++i) CollectFieldLeavesIn(array->GetAt(i), list, depth + 1, visited);
}

void CPDFDoc::CollectFieldLeaves(CPDFvItem* field, CPDFitemList& list) {
  if (!field) {
    m_lastError = qem::pdf::kErrorBadArgument;
    return;
  }
  std::set<const CPDFvItem*> visited;
  CollectFieldLeavesIn(field, list, 0, visited);
}

CPDFvObject* CPDFDoc::FindPageIn(std::int64_t pageNumber, CPDFvArray* kids, std::int64_t pagesBefore,
                                 int depth, std::set<const CPDFvItem*>& visited) {
  if (!kids || depth > qem::pdf::kMaxTreeDepth || !visited.insert(kids).second) return nullptr;
  std::int64_t running = pagesBefore;
  for (int i = 0; i < kids->GetCount(); ++i) {
    CPDFvItem* kid = kids->GetAt(i);
    // A kid must name a page object: a dictionary written in place, or a reference to nothing
    // loadable, is a broken tree.
    if (!kid || kid->ItemType() != PDF_ITEM_INDIRECT) {
      if (AsDictionary(kid)) m_lastError = qem::pdf::kErrorBadArgument;
      return nullptr;
    }
    CPDFvObject* object = static_cast<CPDFvIndirect*>(kid)->GetTarget();
    if (!object) return m_lastError = qem::pdf::kErrorBadArgument, nullptr;
    CPDFvDictionary* dictionary = AsDictionary(object);
    if (!dictionary) return nullptr;
    if (dictionary->GetType() == "/Pages") {
      const std::int64_t count = GetCount(dictionary);
      if (running + count >= pageNumber) {
        return FindPageIn(pageNumber, AsArray(dictionary->Get("/Kids", true)), running, depth + 1, visited);
      }
      running += count;
    } else {
      if (running + 1 == pageNumber) return object;
      ++running;
    }
  }
  return nullptr;
}

CPDFvObject* CPDFDoc::FindPage(int pageNumber, CPDFvArray* kids, int pagesBefore) {
  std::set<const CPDFvItem*> visited;
  return FindPageIn(pageNumber, kids, pagesBefore, 0, visited);
}

int CPDFDoc::GetFieldPageNumber(CPDFvDictionary* field) {
  if (!field) return m_lastError = qem::pdf::kErrorBadArgument, 0;
  CPDFvItem* node = field->Get("/P", false);
  if (!node) return 0;
  // Up from the page to the root of the page tree.
  std::vector<Numbers> path;
  std::set<Numbers> seen;
  CPDFvDictionary* root = nullptr;
  while (node) {
    if (static_cast<int>(path.size()) > qem::pdf::kMaxTreeDepth) return 0;
    const Numbers numbers = NumbersOf(node);
    CPDFvDictionary* dictionary = AsDictionary(node);
    if (!dictionary) break;
    if (!seen.insert(numbers).second) return 0;  // a /Parent cycle
    path.push_back(numbers);
    root = dictionary;
    node = dictionary->Get("/Parent", false);
  }
  if (!root) return 0;
  CPDFvItem* rootKids = root->Get("/Kids", true);
  if (!rootKids) return 1;
  CPDFvArray* kids = rootKids->ItemType() == PDF_ITEM_ARRAY ? static_cast<CPDFvArray*>(rootKids) : nullptr;
  if (!kids || path.size() < 2) return 0;
  // Down again along the recorded path, counting the pages before it.
  std::size_t level = path.size() - 2;
  std::int64_t running = 0;
  for (int i = 0; i < kids->GetCount();) {
    CPDFvItem* kid = kids->GetAt(i);
    if (NumbersOf(kid) == path[level]) {
      if (level == 0) return running + 1 > INT_MAX ? 0 : static_cast<int>(running + 1);
      CPDFvDictionary* dictionary = AsDictionary(kid);
      kids = dictionary ? AsArray(dictionary->Get("/Kids", true)) : nullptr;
      if (!kids) return 0;
      --level;
      i = 0;
      continue;
    }
    CPDFvDictionary* dictionary = AsDictionary(kid);
    if (!dictionary) return 0;
    if (dictionary->HasKey("/Count")) {
      CPDFvItem* count = dictionary->Get("/Count", true);
      if (!count || count->ItemType() != PDF_ITEM_NUMERIC) return 0;
      running += static_cast<CPDFvNumeric*>(count)->GetInteger();
    } else {
      ++running;
    }
    ++i;
  }
  return 0;
}

void CPDFDoc::AddUpdateObject(CPDFvItem* value) {
  // Only indirect objects are written as objects of the update.
  if (!value || value->ItemType() != PDF_ITEM_OBJECT) {
    m_lastError = qem::pdf::kErrorBadArgument;
    return;
  }
  for (int i = 0; i < m_updateObjects.GetCount(); ++i) {
    if (m_updateObjects.GetAt(i)->ObjectNumber() == value->ObjectNumber()) return;
  }
  m_updateObjects.Add(value);
}

int CPDFDoc::GetMaxUpdateObjectNumber() const {
  int highest = 0;
  for (int i = 0; i < m_updateObjects.GetCount(); ++i) {
    highest = std::max(highest, m_updateObjects.GetAt(i)->ObjectNumber());
  }
  return highest;
}
