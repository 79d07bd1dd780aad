// CFileCutter: copies byte ranges of one file, in the order they were added, into a new file
// (the signed bytes without the signature's hole, and the two halves around it).
#pragma once

#include <string>
#include <vector>

class CFileCutter {
 public:
  CFileCutter() = default;
  CFileCutter(const CFileCutter&) = delete;
  CFileCutter& operator=(const CFileCutter&) = delete;
  virtual ~CFileCutter() = default;

  void AddRange(int offset, int length);
  // Writes targetPath (sourcePath + ".cut" when empty) from the ranges; false, with no target
  // left behind, when the source is missing, a file cannot be opened, a range is negative or
  // reaches past the end of the source, or writing fails.
  bool Cut();

  std::string sourcePath;
  std::string targetPath;
  std::vector<std::string> lengths;
  std::vector<std::string> offsets;
};
