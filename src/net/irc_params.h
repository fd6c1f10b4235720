#pragma once
// The parameters of a line as IRC reads them:
//   params = *( " " middle ) [ " :" trailing ]
// A middle never begins with ":"; the trailing one may hold blanks or be empty. Servers differ
// in which parameter they send as trailing (InspIRCd: "MODE #x +o :bob"), so a reader that
// needs the n-th parameter must not care.
#include <string_view>

namespace zuvek {

// Takes the next parameter off the front of `rest`; false when none is left.
inline bool NextParam(std::string_view& rest, std::string_view& param) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.empty()) return false;
  if (rest.front() == ':') {
    param = rest.substr(1);
    rest = {};
    return true;
  }
  const size_t blank = rest.find(' ');
  param = rest.substr(0, blank);
  rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank);
  return true;
}

}  // namespace zuvek
