// CPDFvDictionary: key and value pairs in order (keys with their '/', values not owned).
#pragma once

#include <string>
#include <vector>

#include "pdf/syntax/item.h"

class CPDFvDictionary final : public CPDFvItem {
 public:
  CPDFvDictionary(CPDFDoc* doc, CPDFvItem* parent) : CPDFvItem(PDF_ITEM_DICTIONARY, doc, parent) {}
  // From the file any bad key or value gives 0 (what was read stays); the key /Contents with a
  // name value also takes that name as the next key. From text a bad entry ends the reading
  // and the count is what was consumed.
  PDFoffset ParseText(std::string_view text) override;
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  // "<<", each key, " " and value, ">>\n".
  void Write(CPDFvSink& out) override;

  // Appends the pair; an equal key is not looked for.
  void Add(const std::string& key, CPDFvItem* value);
  // The first key equal to the text gets the value (every later equal key goes); appended when
  // there is none. An update never leaves two values of one key.
  void Set(const std::string& key, CPDFvItem* value);
  int GetCount() const { return static_cast<int>(m_keys.size()); }
  std::string GetKeyAt(int i) const;
  CPDFvItem* GetValueAt(int i) const;
  // The value of the first key equal to the text (case counts). With resolve, a reference is
  // replaced by the content of its object (null when it cannot be resolved).
  CPDFvItem* Get(const char* key, bool resolve = false) const;
  CPDFvItem* Find(const char* key, bool resolve = false) const { return Get(key, resolve); }
  bool HasKey(const char* key) const { return Get(key, false) != nullptr; }
  // Of the resolved value: the integer of a number, the text of a name, the bytes and the hex
  // text of a string; 0 or empty for anything else.
  int GetInteger(const char* key) const;
  std::string GetName(const char* key) const;
  std::string GetString(const char* key) const;
  std::string GetHexString(const char* key) const;
  std::string GetType() const { return GetName("/Type"); }
  // Appends every key of the other dictionary that this one lacks, with the other's value.
  void Merge(const CPDFvDictionary& other);
  void RemoveAll();

 private:
  std::vector<std::string> m_keys;
  std::vector<CPDFvItem*> m_values;
};
