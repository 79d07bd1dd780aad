// Select lists of qem2spk3.
#include "modules/cardapp/qem2spk3/select_lists.h"

namespace qem::spk3 {
namespace {

bool StartsAtMasterFile(std::string_view path) {
  return path.size() >= 4 && (path.substr(0, 2) == "3F" || path.substr(0, 2) == "3f") &&
         path.substr(2, 2) == "00";
}

bool IsTail(char c) { return c == '#' || c == '+'; }

}  // namespace

std::string PinSelectList(std::string_view path) {
  if (path.empty()) return std::string(kSelectPkcs15);
  std::string list;
  for (std::size_t at = 0; at < path.size(); at += 4) {
    if (at) list += ';';
    list += at == 0 && StartsAtMasterFile(path) ? "00A4000002" : "00A4010002";
    list += std::string(path.substr(at, 4)) + "00";
  }
  return list;
}

std::string CertificateSelectList(std::string_view path) {
  if (path.empty()) return {};
  std::string list;
  for (std::size_t at = 0; at < path.size(); at += 4) {
    if (IsTail(path[at])) {
      list += path.substr(at);
      break;
    }
    const std::string_view id = path.substr(at, 4);
    const std::size_t next = at + id.size();
    const bool last = next >= path.size() || IsTail(path[next]);
    if (at == 0) {
      list += StartsAtMasterFile(path) ? "00A4000002" : std::string(kSelectPkcs15).append(";00A4010002");
    } else {
      list += last ? ";00A4020002" : ";00A4010002";
    }
    list += std::string(id) + "00";
  }
  return list;
}

}  // namespace qem::spk3
