// Tests of CqemString: ownership and views, growth, comparison, editing and the text forms.
#include "core/base/byte_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Checks CqemString in memory: who owns the bytes, when the block grows, and what comparing,
// searching, editing and converting give. Two kinds of string run through the tests, one that owns
// a block with a zero byte behind its text and a view that only points into a caller's buffer.
// Editing a view has to make an owned copy first, which ViewFixture shows by comparing its buffer
// afterwards. The results mostly go through one helper that copies by length, so zero bytes inside
// a string are compared as well.
std::string Bytes(const CqemString& s) {
  return s.GetLength() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string();
}

// A string viewing a caller's buffer, for the tests that check the buffer is never written.
struct ViewFixture {
  // Seven characters with both cases, a blank and a CR LF, so that each edit under test except
  // trimming has something to change. The view points into this very object and must not be used
  // after it.
  char buffer[16] = "Ab c\r\nd";
  CqemString view;
  ViewFixture() { view.SetView(buffer, static_cast<DWORD>(std::strlen(buffer))); }
  bool BufferIntact() const { return std::string_view(buffer) == "Ab c\r\nd"; }
};

TEST(ByteString, EmptyStatesGiveEmptyText) {
  CqemString fresh;
  // A string without any block still gives a valid empty text instead of a null pointer.
  EXPECT_STREQ(fresh.GetText(), "");
  EXPECT_EQ(fresh.IsEmpty(), 1);
  CqemString allocated;
  ASSERT_EQ(allocated.Allocate(0), 1u);
  // The capacity counts the terminator, so length 0 needs one byte.
  EXPECT_EQ(allocated.GetCapacity(), 1);
  EXPECT_EQ(allocated.GetData()[0], 0);
  EXPECT_STREQ(allocated.GetText(), "");
}

TEST(ByteString, AllocateReusesOnlyLargerBlocksAndSetLengthNeverGrows) {
  CqemString s("abcdef");
  EXPECT_EQ(s.GetCapacity(), 7);
  const BYTE* block = s.GetData();
  // The block of 7 bytes holds 6 characters and the terminator, so it is kept. Length 7 needs 8
  // bytes and a new block.
  ASSERT_EQ(s.Allocate(6), 1u);
  EXPECT_EQ(s.GetData(), block);
  ASSERT_EQ(s.Allocate(7), 1u);
  EXPECT_EQ(s.GetCapacity(), 8);
  // Length 8 would put the terminator at index 8, one byte behind the block of 8, so the call
  // changes nothing and the length stays 7.
  s.SetLength(8);  // at the capacity: nothing
  EXPECT_EQ(s.GetLength(), 7u);
  s.SetLength(2);
  EXPECT_EQ(s.GetLength(), 2u);
  EXPECT_EQ(s.GetData()[2], 0);
}

// A length past the string's limit is refused with 0xE100FFFA (a failure, not "> 0"), and the
// callers of Allocate then write nothing: no zero fill of a missing block, no edit through a view
// that cannot be copied.
TEST(ByteString, RefusedAllocationsWriteNothing) {
  // One more byte for the terminator would no longer fit a signed 32-bit capacity.
  constexpr DWORD kTooLong = 0x7FFFFFFFu;
  CqemString s("kept");
  // A null source asks for zero-filled bytes. After the refusal the old text is gone too: the
  // string is empty, not "kept".
  EXPECT_EQ(s.SetBytes(nullptr, kTooLong), QEM_E_MEMORY);
  EXPECT_TRUE(s.IsEmpty());

  const char* readOnly = "abc";  // a literal: writing through the view would fault
  CqemString view;
  // Making the view only records pointer and length, so a length far beyond the literal's four
  // bytes is accepted. The edits below need a copy of that length, which is refused, and the
  // string stays a view.
  ASSERT_EQ(view.SetView(readOnly, kTooLong), 1u);
  view.MakeUpper();
  view.MakeLower();
  EXPECT_TRUE(view.IsView());
  EXPECT_STREQ(readOnly, "abc");
}

TEST(ByteString, AppendGrowsExactlyAndCopiesViewsFirst) {
  CqemString s;
  s.Append("ab").AppendChar('c');
  EXPECT_EQ(Bytes(s), "abc");
  EXPECT_EQ(s.GetCapacity(), 4);
  // Growing from 4 to 7 bytes can move the block the source pointer refers to, so the bytes must
  // be fetched correctly even when source and target are the same string.
  ASSERT_EQ(s.AppendBytes(s.GetData(), s.GetLength()), 1u);  // from its own bytes
  EXPECT_EQ(Bytes(s), "abcabc");
  EXPECT_EQ(s.AppendBytes(nullptr, 1), QEM_E_NULL_POINTER);

  ViewFixture f;
  // Seven viewed bytes and two new ones make 9, and the owned block gets exactly 10 with the
  // terminator.
  f.view.Append("xy");
  EXPECT_TRUE(f.BufferIntact());
  EXPECT_FALSE(f.view.IsView());
  EXPECT_EQ(Bytes(f.view), "Ab c\r\ndxy");
  EXPECT_EQ(f.view.GetCapacity(), static_cast<LONG>(f.view.GetLength() + 1));
}

TEST(ByteString, WipeLeavesAViewsBytesAndEmptiesOwnedOnes) {
  char secret[] = "1234";
  CqemString view;
  ASSERT_EQ(view.SetView(secret, 4), 1u);
  view.Wipe();
  EXPECT_STREQ(secret, "1234");  // not ours to clear
  EXPECT_TRUE(view.IsEmpty());

  CqemString owned("1234");
  owned.Wipe();
  EXPECT_TRUE(owned.IsEmpty());
  // Wiping an owned string also releases its block; it does not stay behind as an empty one.
  EXPECT_EQ(owned.GetData(), nullptr);
}

TEST(ByteString, DetachAndAdoptPassMallocBlocks) {
  CqemString s("hello");
  DWORD len = 0;
  // The caller now owns the block and must free it, or give it away as below. The string goes on
  // as a view of it.
  BYTE* block = s.Detach(&len);
  EXPECT_EQ(len, 5u);
  EXPECT_TRUE(s.IsView());
  EXPECT_EQ(s.GetData(), block);
  s.Free();  // a view: the block stays the caller's
  EXPECT_STREQ(reinterpret_cast<char*>(block), "hello");

  CqemString adopted;
  // The string owns the block from here on, so the old pointer must not be used or freed: the
  // resize from 6 to 4 bytes may have moved it.
  ASSERT_EQ(adopted.Adopt(block, 3, 0), QEM_S_OK);  // resized to 4 bytes, zero at 3
  EXPECT_STREQ(adopted.GetText(), "hel");
  EXPECT_EQ(adopted.GetCapacity(), 4);

  CqemString view;
  view.SetView("xyz", 3);
  // A view owns nothing it could give away, so the caller gets a copy from malloc and has to free
  // it.
  BYTE* copy = view.Detach(&len);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, view.GetData());
  EXPECT_STREQ(reinterpret_cast<char*>(copy), "xyz");
  std::free(copy);
}

TEST(ByteString, SetViewAtChecksItsRange) {
  CqemString s("abcdef");
  CqemString v;
  EXPECT_EQ(v.SetViewAt(s, 2, 3), 1u);
  EXPECT_EQ(Bytes(v), "cde");
  // 4 + 3 is 7 and the string has 6 bytes. The refusal also empties the view instead of leaving
  // the earlier "cde".
  EXPECT_EQ(v.SetViewAt(s, 4, 3), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(v.GetLength(), 0u);
  // Added in 32 bits, the offset and length would give 1 and seem to lie inside the 6 bytes.
  EXPECT_EQ(v.SetViewAt(s, 0xFFFFFFFFu, 2), QEM_E_INVALID_PARAMETER);  // no 32-bit wrap
}

TEST(ByteString, CompareOrdersLikeTheCallersExpect) {
  struct Case {
    const char* mine;
    const char* range;
    int expected;
  };
  // When just one side is empty the answer is -1 whichever side it is, so the result is an order
  // only between non-empty strings. The last case needs unsigned bytes: as signed values 0x80
  // would be -128 and sort before 0x7F.
  const Case kCases[] = {
      {"", "", 0},   {"ab", "abc", -1}, {"abc", "ab", 1},    {"a", "", -1},
      {"", "a", -1}, {"abd", "abc", 1}, {"\x80", "\x7f", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.mine) + " vs " + c.range);
    CqemString s(c.mine);
    EXPECT_EQ(s.Compare(c.range, static_cast<DWORD>(std::strlen(c.range))), c.expected);
  }
  CqemString upper("ABC");
  EXPECT_EQ(upper.CompareNoCase("abc", 3), 0);
  EXPECT_EQ(upper.CompareNoCase("abd", 3), -1);
}

TEST(ByteString, EqualityAndPrefixTests) {
  CqemString empty1, empty2, a("a"), b("b");
  // The success code means that the strings differ, and 0 that they are equal.
  EXPECT_EQ(empty1.IsDifferent(empty2), 0u);
  EXPECT_EQ(a.IsDifferent(b), QEM_S_OK);
  EXPECT_EQ(a.IsEqualText(nullptr), 0u);
  EXPECT_EQ(empty1.IsEqualText(nullptr), 1u);
  EXPECT_EQ(CqemStringTextDiffers("a", a), 0u);

  CqemString s("Hello.PDF"), allocatedEmpty, longer("Hello.PDF!");
  ASSERT_EQ(allocatedEmpty.Allocate(0), 1u);
  // An empty prefix matches only if it has storage; one that was never allocated gives 0 on the
  // next line.
  EXPECT_EQ(s.StartsWith(allocatedEmpty), QEM_S_OK);
  EXPECT_EQ(s.StartsWith(empty1), 0u);  // no storage
  EXPECT_EQ(s.StartsWith(longer), 0u);
  EXPECT_EQ(s.StartsWithNoCase("hELLO"), QEM_S_OK);
  EXPECT_EQ(s.EndsWithNoCase(".pdf"), QEM_S_OK);
  // The suffix is one character longer than the string, so a comparison without a length check
  // would start before the first byte.
  EXPECT_EQ(s.EndsWithNoCase("xHello.PDF"), 0u);
}

TEST(ByteString, SearchesStayInsideTheString) {
  CqemString s;
  ASSERT_EQ(s.SetBytes("ab\0ab", 5), 1u);
  // A negative start counts as 0.
  EXPECT_EQ(s.Find("b", -3), 1);
  EXPECT_EQ(s.Find("ab", 1), -1);  // behind the zero byte, as strstr sees it
  EXPECT_EQ(s.Find("a", 5), -1);
  // The backward search ends at the zero byte as well, so it finds the "a" at 0 and not the one at
  // 3.
  EXPECT_EQ(s.ReverseFind('a'), 0);
#ifndef QEM_CONNECTOR_BUILD
  // FindBytes goes by the length and passes the zero byte. The last argument turns on ignoring
  // case, without which "AB" is not found.
  EXPECT_EQ(s.FindBytes("AB", 2, 1, true), 3);
  EXPECT_EQ(s.FindBytes("AB", 2, 1, false), -1);
#endif
  // A view with no zero byte behind it: searches must stop at its end.
  char unterminated[4] = {'x', 'y', 'x', 'y'};
  CqemString view;
  view.SetView(unterminated, 3);
  // The view covers "xyx". Reading one byte too far would complete an "xy" at index 2.
  EXPECT_EQ(view.Find("xy", 1), -1);
  EXPECT_EQ(view.ReverseFind('y'), 1);
}

TEST(ByteString, SubstringsClip) {
  CqemString s("abcdef"), out;
  // Only two bytes follow offset 4, so the count of 10 is cut to 2; a start behind the end gives
  // an empty string.
  EXPECT_EQ(s.Mid(out, 4, 10), 1u);
  EXPECT_EQ(Bytes(out), "ef");
  s.MidFrom(out, 9);
  EXPECT_EQ(out.GetLength(), 0u);
  s.Right(out, 2);
  EXPECT_EQ(Bytes(out), "ef");
  s.Left(s, 3);  // into itself
  EXPECT_EQ(Bytes(s), "abc");
  // Into itself from behind the start: the last byte survives the terminator (a BIT STRING
  // value dropping its unused-bits byte).
  CqemString bits;
  ASSERT_EQ(bits.SetBytes("\x00xyz", 4), 1u);
  // Bytes 1 to 3 have to move to the front before the zero is written at index 3, or it would
  // overwrite the "z" first.
  ASSERT_EQ(bits.MidFrom(bits, 1), 1u);
  EXPECT_EQ(Bytes(bits), "xyz");
}

TEST(ByteString, EditingNeverWritesThroughAView) {
  {
    ViewFixture f;
    f.view.MakeUpper();
    EXPECT_EQ(Bytes(f.view), "AB C\r\nD");
    EXPECT_TRUE(f.BufferIntact());
  }
  {
    ViewFixture f;
    f.view.MakeLower();
    EXPECT_EQ(Bytes(f.view), "ab c\r\nd");
    EXPECT_TRUE(f.BufferIntact());
  }
  {
    ViewFixture f;
    EXPECT_EQ(f.view.ReplaceChar(' ', '_'), 1);
    EXPECT_EQ(f.view.Replace("\r\n", "|"), 1);
    EXPECT_EQ(Bytes(f.view), "Ab_c|d");
    EXPECT_TRUE(f.BufferIntact());
  }
  {
    ViewFixture f;
    CqemString out;
    // Decoding removes CR LF from its source string, so even the source has to be copied before
    // the change when it is a view.
    ASSERT_EQ(out.Base64Decode(f.view), 1u);
    EXPECT_TRUE(f.BufferIntact());
  }
  {
    ViewFixture f;
    // The text has no blanks at its ends. Trimming nothing must not turn the view into an owned
    // copy.
    f.view.TrimLeft();
    f.view.TrimRight();
    EXPECT_TRUE(f.view.IsView());
  }
}

TEST(ByteString, Replace) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    LONG count;
    const char* result;
  };
  // The search goes on behind each replaced piece: "--" is not searched again for "-", and in
  // "aaa" one match leaves a single "a". An empty pattern replaces nothing, although it would
  // match at each position.
  const Case kCases[] = {
      {"a-b-c", "-", "--", 2, "a--b--c"},
      {"aaa", "aa", "b", 1, "ba"},
      {"xx", "x", "", 2, ""},
      {"PIN %1 for %1", "%1", "card", 2, "PIN card for card"},
      {"abc", "", "x", 0, "abc"},
      {"abc", "z", "x", 0, "abc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    CqemString s(c.text);
    EXPECT_EQ(s.Replace(c.pattern, c.replacement), c.count);
    EXPECT_EQ(Bytes(s), c.result);
  }
  CqemString grown("a-b-c");
  grown.Replace("-", "--");
  EXPECT_EQ(grown.GetLength(), 7u);
}

TEST(ByteString, Trim) {
  CqemString s("  x y \t\r\n");
  // The return value is the new length: two blanks and "x y" make 5, as the leading blanks are
  // still there.
  EXPECT_EQ(s.TrimRight(), 5u);
  s.TrimLeft();
  EXPECT_EQ(Bytes(s), "x y");
  CqemString blanks("   ");
  blanks.TrimLeft();
  // With nothing left, the block is released, so the pointer is null and the capacity 0.
  EXPECT_EQ(blanks.GetData(), nullptr);
  EXPECT_EQ(blanks.GetCapacity(), 0);
#ifndef QEM_CONNECTOR_BUILD
  CqemString quoted("\"C:\\x\"");
  quoted.Unquote();
  EXPECT_EQ(Bytes(quoted), "C:\\x");
  CqemString single("\"");
  // A lone quote is no pair and stays.
  single.Unquote();
  EXPECT_EQ(Bytes(single), "\"");
#endif
}

TEST(ByteString, PrefixLines) {
  struct Case {
    const char* text;
    const char* result;
  };
  // The prefix goes to the start and behind each CR LF that more text follows, so a final line
  // break gets none. An empty text counts as one line.
  const Case kCases[] = {
      {"a\r\nb", "   a\r\n   b"},
      {"a\r\nb\r\n", "   a\r\n   b\r\n"},
      {"", "   "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    CqemString s(c.text);
    EXPECT_EQ(s.PrefixLines("   "), 1u);
    EXPECT_EQ(Bytes(s), c.result);
  }
}

TEST(ByteString, SetNumber) {
  struct Case {
    LONG value;
    int radix;
    int width;
    const char* text;
  };
  // The zeros fill up in front of the finished text, sign included, which gives "00-5". In radix
  // 16 a negative value is shown by its 32-bit pattern, so -1 becomes eight f digits.
  const Case kCases[] = {
      {-5, 10, 4, "00-5"},
      {255, 16, 0, "ff"},
      {0x21000001, 16, 8, "21000001"},
      {-1, 16, 8, "ffffffff"},
      {7, 10, 40, "00000000000000000000000000000007"},  // width capped at 32
      {0, 2, 0, "0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    CqemString s;
    EXPECT_EQ(s.SetNumber(c.value, c.radix, c.width), 1u);
    EXPECT_EQ(Bytes(s), c.text);
  }
  CqemString bad;
  EXPECT_EQ(bad.SetNumber(1, 1, 0), QEM_E_INVALID_PARAMETER);
}

TEST(ByteString, HexForms) {
  CqemString bytes;
  ASSERT_EQ(bytes.SetBytes("\x01\xAB", 2), 1u);
  struct Case {
    int kind;
    const char* text;
  };
  const Case kCases[] = {{1, "0x01,0xAB,"}, {2, "01AB"}, {3, "01 AB "}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    CqemString out;
    EXPECT_EQ(bytes.ToHex(c.kind, out), 1u);
    EXPECT_EQ(Bytes(out), c.text);
    // Kind 3 can only be written. FromHex refuses it with -1 and keeps the old text, as the end of
    // this test shows.
    if (c.kind != 3) {
      CqemString back;
      EXPECT_EQ(back.FromHex(c.kind, c.text), 1);
      EXPECT_EQ(Bytes(back), Bytes(bytes));
    }
  }
  CqemString out("x");
  // An unknown kind also empties the output, so no old text passes for a result.
  EXPECT_EQ(bytes.ToHex(4, out), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(out.GetLength(), 0u);
  CqemString none;
  EXPECT_EQ(none.ToHex(1, out), 1u);
  EXPECT_EQ(out.GetLength(), 0u);
  CqemString zero;
  ASSERT_EQ(zero.SetBytes(nullptr, 1), 1u);
  zero.ToHex(3, out);
  EXPECT_EQ(Bytes(out), "00 ");

  struct Parse {
    int kind;
    const char* text;
    std::string bytes;
  };
  // A last digit without a partner is dropped, so "ABC" gives one byte and "A" none. Characters
  // that are no hex digits count as 0, which makes "zz" a zero byte and not an error. Kind 1 does
  // not need the comma after the last value.
  const Parse kParses[] = {
      {2, "ABC", "\xAB"},
      {2, "A", ""},
      {1, "0x01,0xAB", "\x01\xAB"},
      {2, "zz", std::string(1, '\0')},
  };
  for (const auto& p : kParses) {
    SCOPED_TRACE(p.text);
    CqemString s;
    EXPECT_EQ(s.FromHex(p.kind, p.text), 1);
    EXPECT_EQ(Bytes(s), p.bytes);
  }
  CqemString kept("keep");
  EXPECT_EQ(kept.FromHex(3, "00"), -1);
  EXPECT_EQ(Bytes(kept), "keep");
}

TEST(ByteString, Base64Edges) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  // "A" is 0x41, in bits 01000001. The first six, 010000, are 16 and give Q; the other two, filled
  // up with zeros, are 16 again, and two = signs complete the group of four.
  const Case kCases[] = {{"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"", ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    CqemString in, out;
    ASSERT_EQ(in.SetBytes(c.bytes.data(), static_cast<DWORD>(c.bytes.size())), 1u);
    ASSERT_EQ(out.Base64Encode(in), 1u);
    EXPECT_EQ(Bytes(out), c.text);
  }
  struct Decode {
    const char* text;
    std::string bytes;
    // The source is changed as well: its CR LF pairs are gone after the call.
    const char* sourceAfter;
  };
  // Missing padding is accepted, so "QUI" still gives two bytes. A single "Q" holds six bits, too
  // few for a byte, and gives nothing.
  const Decode kDecodes[] = {
      {"QQ==", "A", "QQ=="},       {"QUI=", "AB", "QUI="}, {"QUJD", "ABC", "QUJD"},
      {"QUI", "AB", "QUI"},        {"Q", "", "Q"},         {"QUJD\r\n", "ABC", "QUJD"},
      {"QU\r\nJD", "ABC", "QUJD"}, {"\r\n", "", ""},
  };
  for (const auto& d : kDecodes) {
    SCOPED_TRACE(d.text);
    CqemString source(d.text), out("old");
    ASSERT_EQ(out.Base64Decode(source), 1u);
    EXPECT_EQ(Bytes(out), d.bytes);
    EXPECT_EQ(Bytes(source), d.sourceAfter);
  }
  CqemString self("QUJD");
  // Source and target are the same string, so the input must still be readable while the output is
  // made.
  self.Base64Decode(self);
  EXPECT_EQ(Bytes(self), "ABC");
  self.Base64Encode(self);
  EXPECT_EQ(Bytes(self), "QUJD");
  EXPECT_EQ(CqemBase64Value('/'), 63);
  EXPECT_EQ(CqemBase64Value('='), -1);
}

TEST(ByteString, UrlEncode) {
  CqemString s("a &"), out;
  // The blank becomes a plus sign, as in form data, and & becomes its code 0x26.
  ASSERT_EQ(s.UrlEncode(out), 1u);
  EXPECT_EQ(Bytes(out), "a+%26");
}

}  // namespace
