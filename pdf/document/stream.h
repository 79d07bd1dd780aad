// CPDFvStream: a dictionary followed by "stream", data and "endstream". Read from the file it
// knows its dictionary and where its data lie; the library decodes only cross-reference and
// object streams.
#pragma once

#include <string>

#include "pdf/syntax/item.h"
#include "pdf/syntax/item_list.h"

class CPDFvDictionary;
class CPDFvObject;

class CPDFvStream final : public CPDFvItem {
 public:
  // Creates its dictionary at once (same document and parent).
  CPDFvStream(CPDFDoc* doc, CPDFvItem* parent);
  // 0 unless the dictionary, "stream", a /Length and "endstream" are found.
  PDFoffset ParseText(std::string_view text) override;
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  // The rest of a stream whose dictionary, read at the offset, is given; it becomes the
  // stream's dictionary.
  PDFoffset ParseAfterDictionary(CPDFvDictionary* dictionary, PDFoffset offset, CPDFvFile* file);
  // The dictionary, "stream\n", the data part, "\nendstream\n".
  void Write(CPDFvSink& out) override;

  CPDFvDictionary* GetDictionary() const { return m_dictionary; }
  // Ignored unless the value is a dictionary.
  void SetDictionary(CPDFvItem* value);
  // Null leaves the data text unchanged.
  void SetDataText(const char* text) {
    if (text) m_dataText = text;
  }
  const std::string& GetDataTextField() const { return m_dataText; }
  // Empties the data text and writes the bytes to a new temporary file of the document
  // (extension "tmp", its temporary folder), which becomes the include path. False when the
  // file cannot be made or written (the include path then names it all the same, or is empty).
  bool SetDataFromBytes(const void* bytes, std::size_t count);
  const std::string& GetIncludePath() const { return m_includePath; }
  void SetIncludePath(std::string path) { m_includePath = std::move(path); }
  PDFoffset GetDataOffset() const { return m_dataOffset; }

  // The data decoded by the filter (Flate; /DCTDecode gives no data), in the escaped form; a
  // message text for another filter or a length of 0.
  std::string Decode();
  // Decode, then the PNG "Up" predictor of /DecodeParms.
  std::string DecodeWithParms();
  // The same as bytes.
  std::string DecodeBytes();
  std::string DecodeWithParmsBytes();
  // The viewer's name: the decoded data with the predictor removed.
  std::string GetDataText() { return DecodeWithParms(); }

  bool IsObjectStream() const;
  void LoadObjectStream();
  // The object at the index of an object stream, loading it first; null otherwise.
  CPDFvObject* GetObjectFromStream(int index);

 private:
  CPDFvDictionary* m_dictionary;
  std::string m_dataText;
  std::string m_includePath;
  CPDFitemList m_objects;
  bool m_objectsLoaded = false;  // decoded once, also when that gave no objects
  PDFoffset m_dataOffset = 0;
};
