// The object model of the PDF library: nine kinds of reference-counted objects. Every new object
// starts with a count of 0 (made with PELMO_NEW); its first holder adds the first reference.
#pragma once

#include <utility>
#include <vector>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/ref_counted.h"

namespace tenmark {

class PdfObject : public pelmo::RefCounted {
 public:
  enum Kind { kNull = 0, kBool, kNumber, kString, kName, kArray, kDictionary, kStream, kReference };
  explicit PdfObject(int kind) : m_kind(kind) {}
  int kind() const { return m_kind; }
  virtual PdfObject* clone() const = 0;
  virtual pelmo::ByteString text() const { return {}; }

 private:
  int m_kind;
};

using PdfPtr = pelmo::RefPtr<PdfObject>;

// The object as T when it is of T's kind, else null (also for null).
template <class T>
T* pdfAs(PdfObject* object) {
  return object && object->kind() == T::kKind ? static_cast<T*>(object) : nullptr;
}
template <class T>
T* pdfAs(const PdfPtr& object) { return pdfAs<T>(object.get()); }
// The object's text, empty for null.
pelmo::ByteString pdfText(const PdfObject* object);

class PdfNull final : public PdfObject {
 public:
  static constexpr int kKind = kNull;
  PdfNull() : PdfObject(kKind) {}
  PdfObject* clone() const override;
};

class PdfBool final : public PdfObject {
 public:
  static constexpr int kKind = kBool;
  explicit PdfBool(bool value) : PdfObject(kKind), value(value) {}
  PdfObject* clone() const override;
  pelmo::ByteString text() const override { return value ? "true" : "false"; }
  bool value;
};

class PdfNumber final : public PdfObject {
 public:
  static constexpr int kKind = kNumber;
  explicit PdfNumber(pelmo::ByteString text) : PdfObject(kKind), value(std::move(text)) {}
  explicit PdfNumber(int number);
  PdfObject* clone() const override;
  pelmo::ByteString text() const override { return value; }
  int intValue() const;
  pelmo::ByteString value;
};

class PdfString final : public PdfObject {
 public:
  static constexpr int kKind = kString;
  explicit PdfString(pelmo::ByteString bytes, bool hex = false)
      : PdfObject(kKind), value(std::move(bytes)), hex(hex) {}
  PdfObject* clone() const override;
  pelmo::ByteString text() const override { return value; }
  pelmo::ByteString value;
  bool hex;
};

// Without the "/"; "#xx" escapes stay as written.
class PdfName final : public PdfObject {
 public:
  static constexpr int kKind = kName;
  explicit PdfName(pelmo::ByteString text) : PdfObject(kKind), value(std::move(text)) {}
  PdfName(const char* begin, const char* end) : PdfName(pelmo::ByteString(begin, end - begin)) {}
  PdfObject* clone() const override;
  pelmo::ByteString text() const override { return value; }
  pelmo::ByteString value;
};

class PdfArray final : public PdfObject {
 public:
  static constexpr int kKind = kArray;
  // The initial objects are appended up to the first null one. Make them before the array: an
  // object allocated between the array's allocation and its construction takes its count.
  explicit PdfArray(PdfObject* a = nullptr, PdfObject* b = nullptr, PdfObject* c = nullptr);
  PdfObject* clone() const override;
  pelmo::ByteString text() const override;
  void append(PdfObject* object) { elements.emplace_back(object); }
  std::size_t size() const { return elements.size(); }
  PdfObject* at(std::size_t i) const { return i < elements.size() ? elements[i].get() : nullptr; }
  std::vector<PdfPtr> elements;
};

class PdfDictionary final : public PdfObject {
 public:
  static constexpr int kKind = kDictionary;
  PdfDictionary() : PdfObject(kKind) {}
  PdfObject* clone() const override;
  // The value of the last entry with the key, unresolved; null when none.
  PdfObject* get(const pelmo::ByteString& key) const;
  // Replaces the last entry with the key (removes it for null) or appends a non-null value.
  void set(const pelmo::ByteString& key, PdfObject* value);
  void add(const pelmo::ByteString& key, PdfObject* value) { entries.emplace_back(key, value); }
  void remove(const pelmo::ByteString& key);
  // Every entry of this pattern is in the candidate with an equal text and kind.
  bool matches(const PdfDictionary& candidate) const;
  std::vector<std::pair<pelmo::ByteString, PdfPtr>> entries;
};

class PdfStream final : public PdfObject {
 public:
  static constexpr int kKind = kStream;
  explicit PdfStream(PdfDictionary* dictionary) : PdfObject(kKind), dictionary(dictionary) {}
  // Sets the dictionary's Length to the data length.
  PdfStream(pelmo::ByteString data, PdfDictionary* dictionary);
  // The data are copied, the dictionary is shared.
  PdfObject* clone() const override;
  pelmo::RefPtr<PdfDictionary> dictionary;
  pelmo::ByteString data;
  std::size_t dataOffset = 0;
};

class PdfReference final : public PdfObject {
 public:
  static constexpr int kKind = kReference;
  PdfReference(int number, int generation) : PdfObject(kKind), number(number), generation(generation) {}
  PdfObject* clone() const override;
  int number;  // -1: not yet numbered
  int generation;
};

}  // namespace tenmark
