// The program of the signature font /Helv: a subset of DejaVu Sans Bold (codes 32 to 255 of
// WinAnsiEncoding), made at build time, zlib-compressed, with its widths and descriptor values.
#pragma once

#include <cstddef>

struct SignatureFontProgram {
  const unsigned char* compressed;
  std::size_t compressedLength;  // /Length of the font file
  std::size_t length;            // /Length1: the program inflated
  const int* widths;             // 224 widths of codes 32 to 255, thousandths of the size
  int ascent;
  int descent;
  int capHeight;
  int xHeight;
  int bbox[4];
  int italicAngle;
};

const SignatureFontProgram& GetSignatureFontProgram();
