// The exceptions of the tendering libraries: pelmo::Exception and the ASN.1 library's ASNException.
#pragma once

#include <exception>
#include <string>

namespace pelmo {

class Exception : public std::exception {
 public:
  explicit Exception(std::string text) : m_text(std::move(text)) {}
  const char* what() const noexcept override { return m_text.c_str(); }

 private:
  std::string m_text;
};

class ASNException : public Exception {
 public:
  explicit ASNException(const char* text) : Exception(text ? text : "") {}
  explicit ASNException(const std::string& text) : Exception(text) {}
};

}  // namespace pelmo
