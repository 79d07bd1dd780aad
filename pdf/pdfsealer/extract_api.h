// CqemExtractApi: the module's binding of the PDF kit's extract library ("PDFParser.dll" beside
// the module), bound when the library has every required entry; unbound, each wrapper answers
// 0, null or -10034 without calling the kit. FindTextPositions walks the text fragments.
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"

class CqemExtractApi {
 public:
  // Binds from the module's folder at once.
  CqemExtractApi();
  ~CqemExtractApi();
  CqemExtractApi(const CqemExtractApi&) = delete;
  CqemExtractApi& operator=(const CqemExtractApi&) = delete;

  // 0x21000001 when bound (the kit started), else 0 (nothing remembered).
  DWORD Bind(const std::string& folder);
  void Unbind();
  bool IsBound() const { return m_state == 0x21000001u; }

  DWORD DocCreateObject() const;
  void DocDestroyObject(DWORD document) const;
  int DocOpen(DWORD document, const char* path, const char* password) const;
  int DocClose(DWORD document) const;
  int DocGetMajorVersion(DWORD document) const;
  int DocGetMinorVersion(DWORD document) const;
  int DocGetPageCount(DWORD document) const;
  int DocSetPageNo(DWORD document, int page) const;
  DWORD DocGetPage(DWORD document) const;
  DWORD PageGetContent(DWORD page) const;
  DWORD ContentGetNextText(DWORD content) const;
  int TextGetStringLength(DWORD text) const;
  const char16_t* TextGetUnicodeString(DWORD text) const;
  const float* TextGetPosition(DWORD text) const;

 private:
  struct Entries;
  HMODULE m_library = nullptr;
  DWORD m_state = 0;
  Entries* m_entries;  // owned: the table of entry points
};

// A found text: the first two numbers of the fragment's position and its page (from 1).
struct TextPosition {
  float x = 0;
  float y = 0;
  int page = 0;
};

// The fragments that equal text exactly, by page and in the kit's order; at most maxCount of
// them (negative: no limit). Empty without the kit.
std::vector<TextPosition> FindTextPositions(const char* fileName, const char* password, const std::string& text,
                                            int maxCount);
