// Tests of the growable array, the pointer collection, the string list and array, and the
// memory sink and source.
#include "core/base/collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/base/exception.h"
#include "core/base/memory_stream.h"
#include "core/base/string_array.h"
#include "core/base/string_list.h"

namespace {

// Fills the containers with a few elements and checks counts, order, growth and what a failed call
// leaves in its output pointer. The collection stores bare pointers and owns nothing, so its
// elements are mostly local variables here, whereas the string list keeps copies of its own. The
// memory sink collects bytes in a growing buffer, and the source hands bytes out from memory that
// belongs to the caller.
struct Record {
  DWORD id;
  int payload;
};

TEST(Containers, CollectionGrowsByDoublingAndChecksIndexes) {
  int items[5] = {};
  CqemCollection c;
  for (int& item : items) EXPECT_EQ(c.Add(&item), QEM_S_OK);
  EXPECT_EQ(c.GetCount(), 5u);
  // Deriving from the collection opens its inner array, whose capacity is read after each Add. The
  // third element doubles 2 to 4, the fourth still fits, and the fifth doubles 4 to 8.
  struct Probe : CqemCollection {
    std::size_t Capacity() const { return m_elements.GetCapacity(); }
  };
  Probe probe;
  std::size_t seen[5];
  for (int i = 0; i < 5; ++i) {
    probe.Add(&items[i]);
    seen[i] = probe.Capacity();
  }
  EXPECT_EQ(std::vector<std::size_t>(seen, seen + 5), (std::vector<std::size_t>{1, 2, 4, 4, 8}));

  void* out = &items[0];
  // The cast turns -1 into 0xFFFFFFFF, far behind the last index. A failed call also sets the
  // output to null, so no old pointer is taken for an element.
  EXPECT_EQ(c.GetAt(static_cast<DWORD>(-1), &out), QEM_E_NULL_POINTER);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(c.GetAt(5, &out), QEM_E_NULL_POINTER);
  EXPECT_EQ(c.GetAt(4, &out), QEM_S_OK);
  EXPECT_EQ(out, &items[4]);
  // RemoveAt and Remove report 1 for a removed element and -1 for none.
  EXPECT_EQ(c.RemoveAt(-1), -1);
  EXPECT_EQ(c.RemoveAt(5), -1);
  EXPECT_EQ(c.RemoveAt(0, &out), 1);
  EXPECT_EQ(out, &items[0]);
  ASSERT_EQ(c.GetAt(0, &out), QEM_S_OK);
  EXPECT_EQ(out, &items[1]);  // the gap is closed
}

TEST(Containers, RemoveTakesTheFirstOccurrenceOnly) {
  int a = 0, b = 0;
  CqemCollection c;
  c.Add(&a);
  c.Add(&b);
  c.Add(&a);
  EXPECT_EQ(c.Remove(&a), 1);
  void* out = nullptr;
  c.GetAt(0, &out);
  EXPECT_EQ(out, &b);
  c.GetAt(1, &out);
  EXPECT_EQ(out, &a);
  EXPECT_EQ(c.Remove(&b), 1);
  EXPECT_EQ(c.Remove(&b), -1);
}

#ifndef QEM_CONNECTOR_BUILD
TEST(Containers, KernelCollectionMembers) {
  Record one{7, 1}, two{9, 2};
  CqemCollection c;
  EXPECT_EQ(c.AddNonNull(nullptr), QEM_E_NULL_POINTER);
  // Setting index 2 of an empty collection makes the count 3, with null elements at 0 and 1.
  EXPECT_EQ(c.SetAtGrow(2, &two), QEM_S_OK);
  EXPECT_EQ(c.GetCount(), 3u);
  EXPECT_EQ(c.SetAtGrow(0, &one), QEM_S_OK);
  void* out = &one;
  EXPECT_EQ(c.FindById(9, &out), QEM_S_OK);  // the null element at 1 is skipped
  EXPECT_EQ(out, &two);
  EXPECT_EQ(c.FindById(8, &out), 0u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(c.FindById(7, nullptr), QEM_E_NULL_POINTER);
  // The needed count, index plus one, would wrap to 0 in 32 bits and seem to fit.
  EXPECT_EQ(c.SetAtGrow(0xFFFFFFFFu, &one), QEM_E_MEMORY);
}

TEST(Containers, CountWithIdHandsOutTheMatchAtItsPlace) {
  Record a{5, 1}, b{6, 2}, c{5, 3};
  CqemCollection list;
  list.Add(&a);
  list.Add(nullptr);
  list.Add(&b);
  list.Add(&c);
  // The position counts matches, not elements: for id 5, position 1 is c, although c is at index
  // 3. The count covers the whole list even when there is no match at that position.
  struct Case { DWORD id; DWORD position; DWORD count; void* match; };
  const Case cases[] = {{5, 0, 2, &a}, {5, 1, 2, &c}, {5, 2, 2, nullptr}, {6, 0, 1, &b}, {7, 0, 0, nullptr}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id * 10 + k.position);
    void* out = &a;
    EXPECT_EQ(list.CountWithId(k.id, &out, k.position), k.count);
    EXPECT_EQ(out, k.match);
  }
  EXPECT_EQ(list.CountWithId(5, nullptr, 0), 2u) << "the count alone";
}

// A record loaded by name; "missing" cannot be loaded.
struct NamedRecord {
  CqemString m_name;
  const CqemString& GetName() const { return m_name; }
  // A failed load leaves the name as it was and returns a failure code, upon which FindOrAdd must
  // not keep the record.
  DWORD LoadByName(const CqemString& name) {
    if (name.IsEqualText("missing") > 0) return 0xE100FFFFu;
    m_name.Assign(name);
    return QEM_S_OK;
  }
};

TEST(Containers, FindOrAddLoadsOnlyWhenAsked) {
  CqemCollection c;
  NamedRecord* out = nullptr;
  // With 0 the call only searches; with 1 a record that is not found is loaded and added.
  EXPECT_EQ(c.FindOrAdd(CqemString("qemOID.ini"), 0, &out), 0u);
  EXPECT_EQ(c.GetCount(), 0u);
  ASSERT_EQ(c.FindOrAdd(CqemString("qemOID.ini"), 1, &out), QEM_S_OK);
  ASSERT_NE(out, nullptr);
  NamedRecord* again = nullptr;
  EXPECT_EQ(c.FindOrAdd(CqemString("qemOID.ini"), 1, &again), QEM_S_OK);
  EXPECT_EQ(again, out) << "the existing record is found, not loaded twice";
  EXPECT_EQ(c.FindOrAdd(CqemString("missing"), 1, &again), 0u);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(c.GetCount(), 1u);
  delete out;  // the collection owns nothing; an owning list would delete it
}
#endif

TEST(Containers, StringListKeepsUniqueCopies) {
  CqemStringList list;
  list.DeleteAll();  // empty: nothing
  CqemString a("a"), b("b");
  EXPECT_EQ(list.AddUnique(a), QEM_S_OK);
  EXPECT_EQ(list.AddUnique(b), QEM_S_OK);
  // Duplicates are recognised by their text, not by the address of the string, and are not added.
  EXPECT_EQ(list.AddUnique(CqemString("a")), 0u);
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.IndexOf(b), 1);
  EXPECT_EQ(list.IndexOf(CqemString("c")), -1);
  CqemString* out = nullptr;
  ASSERT_EQ(list.GetAt(0, &out), QEM_S_OK);
  EXPECT_NE(out, &a);  // a copy
  EXPECT_EQ(out->IsEqual(a), QEM_S_OK);
  EXPECT_EQ(list.GetAt(2, &out), QEM_E_NULL_POINTER);
  EXPECT_EQ(out, nullptr);
  list.DeleteAll();
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(Containers, StringArray) {
  CqemStringArray array(3);
  EXPECT_EQ(array.GetCount(), 3u);
  ASSERT_NE(array.GetAt(2), nullptr);
  EXPECT_EQ(array.GetAt(2)->GetLength(), 0u);
  EXPECT_EQ(array.GetAt(3), nullptr);
  // The constructor has no return code, so a count of 256 is refused with an exception.
  EXPECT_THROW(CqemStringArray(256), CqemException);
}

TEST(Containers, MemorySinkAndSource) {
  MemorySink<unsigned char> sink;
  const unsigned char bytes[] = {1, 2, 3};
  sink.Write(bytes, 3);
  sink.Put(4);
  EXPECT_EQ(sink.GetBuffer().GetCount(), 4u);
  EXPECT_EQ(sink.GetBuffer()[3], 4);

  MemorySource<unsigned char> source(bytes, 2);
  unsigned char b = 0;
  EXPECT_EQ(source.GetSize(), 2u);
  EXPECT_EQ(source.Get(b), QEM_S_OK);
  EXPECT_EQ(source.Get(b), QEM_S_OK);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(source.Get(b), QEM_E_END_OF_SOURCE);
  // A null pointer makes the source empty whatever length is given, so nothing is read through it.
  MemorySource<unsigned char> none(nullptr, 5);
  EXPECT_EQ(none.GetSize(), 0u);
  EXPECT_EQ(none.Get(b), QEM_E_END_OF_SOURCE);
}

// The block paths give what the byte paths give: the same bytes and the same capacity.
TEST(Containers, MemorySinkBlocksAndSourceSpans) {
  std::vector<unsigned char> data(1000);
  // The values wrap at 256, and as 7 is odd, they repeat only after 256 positions. A block copied
  // to a slightly wrong place therefore shows.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  // The data is written in two blocks, cut at these places; 0 makes the first block empty, and 999
  // leaves a single byte for the second.
  for (size_t first : {size_t{0}, size_t{1}, size_t{3}, size_t{64}, size_t{999}}) {
    SCOPED_TRACE(first);
    MemorySink<unsigned char> blocks;
    MemorySink<unsigned char> bytes;
    blocks.Write(data.data(), first);
    blocks.Write(data.data() + first, data.size() - first);
    for (unsigned char c : data) bytes.Put(c);
    ASSERT_EQ(blocks.GetBuffer().GetCount(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), blocks.GetBuffer().begin()));
    EXPECT_EQ(blocks.GetBuffer().GetCapacity(), bytes.GetBuffer().GetCapacity());
  }

  MemorySource<unsigned char> source(data.data(), 10);
  unsigned char b = 0;
  ASSERT_EQ(source.Get(b), QEM_S_OK);
  DWORD count = 99;
  // The result points into the caller's data and is no copy, so it is valid only as long as that
  // data. At the end of the source the pointer is just behind the last byte with count 0, and it
  // is null only for a source made from null.
  const unsigned char* rest = source.TakeRest(count);
  EXPECT_EQ(rest, data.data() + 1);
  EXPECT_EQ(count, 9u);
  EXPECT_EQ(source.Get(b), QEM_E_END_OF_SOURCE);  // the span counts as read
  EXPECT_EQ(source.TakeRest(count), data.data() + 10);
  EXPECT_EQ(count, 0u);
  MemorySource<unsigned char> none(nullptr, 5);
  EXPECT_EQ(none.TakeRest(count), nullptr);
  EXPECT_EQ(count, 0u);
}

}  // namespace
