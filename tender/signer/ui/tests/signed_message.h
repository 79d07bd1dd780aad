// A signed-bid S/MIME message as the signing writes it, for tests: each covered package file
// as an attachment holding only its placeholder, and a signature part that nothing verifies.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace views_test {

inline std::string Base64Text(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    unsigned v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// The message covering the files, each given as (printed name, package path).
inline std::string SignedBidMessage(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string m =
      "MIME-Version: 1.0\r\nContent-Type: multipart/signed;\r\n    micalg=sha256;\r\n"
      "    boundary=\"Outer\";\r\n    protocol=\"application/pkcs7-signature\"\r\n\r\n--Outer\r\n"
      "Content-Type: multipart/mixed;\r\n    boundary=\"Inner\"\r\n\r\n--Inner\r\n"
      "Content-Type: text/plain;\r\n    charset=\"utf-8\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
      "Bid text\r\n";
  for (const auto& [printed, path] : files)
    m += "--Inner\r\nContent-Type: application/octet-stream;\r\n    name=\"" + printed +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
         "    filename=\"" + printed + "\"\r\n\r\n" + Base64Text("Placeholder:" + path) + "\r\n\r\n";
  m += "--Inner--\r\n\r\n--Outer\r\nContent-Type: application/pkcs7-signature;\r\n"
       "    name=\"smime.p7s\"\r\nContent-Transfer-Encoding: base64\r\n\r\nU0lHTkFUVVJF\r\n\r\n"
       "--Outer--\r\n";
  return m;
}

}  // namespace views_test
