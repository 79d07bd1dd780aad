// CTIFFfile: the structure of a TIFF file as the viewer reads it before showing it: header and
// byte order, the chain of image file directories (CTIFFifd) and their entries (CTIFFtag) with
// their values, the checks of the first directory and the error code that decides whether the
// file is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "viewer/tiff/file_area_map.h"

// The bytes of the file being read: reads past its end see zeros (fixed-size fields) or are
// cut at the end (values), so no buffer is ever larger than the file.
class CTIFFsource;

class CTIFFtag final {
 public:
  // Field types of TIFF 6.0.
  static constexpr WORD kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6,
                        kUndefined = 7, kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11,
                        kDouble = 12;
  // Size of one element of the type; 1 for a type TIFF 6.0 does not name.
  static std::uint32_t TypeSize(WORD type) noexcept;

  // Reads the 12-byte entry at position and loads its values.
  void Read(const CTIFFsource& source, std::uint64_t position);

  WORD GetTag() const noexcept { return m_nTag; }
  WORD GetType() const noexcept { return m_nType; }
  DWORD GetCount() const noexcept { return m_nCount; }
  // The value itself, or the offset of the values when they do not fit in four bytes.
  DWORD GetValue() const noexcept { return m_nValue; }
  DWORD GetRawValue() const noexcept { return m_nRawValue; }
  // The loaded value bytes (file byte order); fewer than count x size when the file ends.
  const std::vector<BYTE>& GetValues() const noexcept { return m_values; }
  // Accessors inside the loaded values; 0 outside.
  DWORD GetShort(std::size_t position) const noexcept;
  DWORD GetLong(std::size_t position) const noexcept;
  DWORD GetNumerator(std::size_t position) const noexcept { return GetLong(position); }
  DWORD GetDenominator(std::size_t position) const noexcept { return GetLong(position + 4); }
  BYTE GetByte(std::size_t index) const noexcept { return index < m_values.size() ? m_values[index] : 0; }
  // Element index of a BYTE, SHORT or LONG entry; 0 for other types.
  DWORD GetElement(std::size_t index) const noexcept;
  std::string GetText() const;

 private:
  friend class CTIFFfile;
  bool m_bLittle = true;
  DWORD m_nRawValue = 0;
  std::vector<BYTE> m_values;
  DWORD m_nValue = 0;
  DWORD m_nCount = 0;
  WORD m_nType = 0;
  WORD m_nTag = 0;
};

class CTIFFifd final {
 public:
  CTIFFifd() = default;
  ~CTIFFifd();
  CTIFFifd(const CTIFFifd&) = delete;
  CTIFFifd& operator=(const CTIFFifd&) = delete;

  const CTIFFifd* GetNext() const noexcept { return m_next.get(); }
  DWORD GetOffset() const noexcept { return m_nOffset; }
  std::size_t GetEntryCount() const noexcept { return m_entries.size(); }
  const CTIFFtag* GetEntry(std::size_t index) const noexcept {
    return index < m_entries.size() ? &m_entries[index] : nullptr;
  }
  const CTIFFtag* FindEntry(WORD tag) const noexcept;
  int GetStatus() const noexcept { return m_nStatus; }

 private:
  friend class CTIFFfile;
  DWORD m_nOffset = 0;
  std::unique_ptr<CTIFFifd> m_next;
  std::vector<CTIFFtag> m_entries;
  int m_nStatus = 0;
};

class CTIFFfile final {
 public:
  // Error codes of a read.
  static constexpr int kOk = 0;
  static constexpr int kNoTiff = 1;       // no "II"/"MM", a failed read, entries past the end
  static constexpr int kBadVersion = 2;   // not 42
  static constexpr int kBadEntry = 8;     // an entry of the first directory fails the checks
  static constexpr int kBadChain = 16;    // first directory outside the file, or a loop
  // The resolution the document scales its zoom with.
  static constexpr int kPageResolution = 300;

  CTIFFfile();
  ~CTIFFfile();
  CTIFFfile(const CTIFFfile&) = delete;
  CTIFFfile& operator=(const CTIFFfile&) = delete;

  // Texts of the resource library, and the message box (the map's messages stay off when
  // quiet; the missing byte counts are shown also then).
  void SetTexts(std::function<std::string(UINT)> loadText, std::function<void(const std::string&)> show,
                bool quiet);

  void Reset();
  // Reads the structure of the whole file; the outcome is GetError.
  void Read(const std::string& path);
  int GetError() const noexcept;
  void SetError(int error) noexcept { m_nError = error; }
  int GetPageCount() const noexcept;
  // Width and height of page (from 1); 0 for a missing entry or page.
  void GetPageSize(int page, DWORD& width, DWORD& height) const noexcept;
  int GetPageResolution(int) const noexcept { return kPageResolution; }
  const CTIFFifd& GetFirstDirectory() const noexcept { return *m_first; }
  std::uint64_t GetFileLength() const noexcept { return m_nFileLength; }
  WORD GetVersion() const noexcept { return m_nVersion; }
  bool IsLittleEndian() const noexcept { return m_bLittle; }
  // What the reader found worth a notice after a good read (large gaps, extra samples); empty
  // when there is nothing to report.
  const std::string& GetSummary() const noexcept { return m_strSummary; }
  const CFileAreaMap& AreaMap() const noexcept { return m_map; }
  int GetGapCount() const noexcept { return m_map.GetGapCount(); }
  std::int64_t GetGapStart(int index) const noexcept { return m_map.GetGapStart(index); }
  std::int64_t GetGapLength(int index) const noexcept { return m_map.GetGapLength(index); }
  // The first bytes of gap index (at most 1024 and the gap's length) into destination;
  // the number copied.
  std::size_t CopyGapData(int index, BYTE* destination) const noexcept;
  static constexpr std::size_t kGapDataLimit = 1024;

 private:
  void ReadChain(const CTIFFsource& source, DWORD offset);
  void CheckFirstDirectory();
  void RegisterEntryAreas(const CTIFFifd& ifd, const CTIFFtag& entry);
  void BuildSummary(const CTIFFsource& source);
  std::string Text(UINT id) const { return m_loadText ? m_loadText(id) : std::string(); }

  std::string m_strSummary;
  std::vector<std::vector<BYTE>> m_gaps;
  CFileAreaMap m_map;
  std::function<std::string(UINT)> m_loadText;
  std::function<void(const std::string&)> m_show;

  std::uint64_t m_nFileLength = 0;
  int m_nError = kOk;
  std::unique_ptr<CTIFFifd> m_first;
  WORD m_nVersion = 0;
  bool m_bLittle = false;
};
