#include "lsp/config_file.h"

namespace icaddlint::lsp {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The top-level `disable = [` of a configuration file: where its list's
// brackets stand, as offsets of "[" and "]".
struct DisableList {
  std::size_t open = 0;
  std::size_t close = 0;
};

std::optional<DisableList> findDisableList(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::size_t i = at;
    while (i < end && isBlank(text[i])) ++i;
    // A table header ends the top level.
    if (i < end && text[i] == '[') return std::nullopt;
    // The key must be followed by blanks and "=", so "disabled = [" does not match: its "d" stands
    // where "=" is looked for.
    if (text.substr(i, 7) == "disable") {
      std::size_t j = i + 7;
      while (j < end && isBlank(text[j])) ++j;
      if (j < end && text[j] == '=') {
        ++j;
        while (j < end && isBlank(text[j])) ++j;
        if (j < end && text[j] == '[') {
          // Searched past the line's end, since a list may run over several lines.
          std::size_t close = text.find(']', j);
          if (close == std::string_view::npos) return std::nullopt;
          return DisableList{j, close};
        }
      }
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> pathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  uri.remove_prefix(slash);  // an authority (localhost) is left out
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // An escape that lacks two hex digits is kept as it stands: "%41" gives "A", "%4" stays "%4".
    if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 && hexValue(uri[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2])));
      i += 2;
    } else {
      path.push_back(uri[i]);
    }
  }
  return path;
}

// The path should begin with "/": from "a/b" pathOfUri would take "a" for the authority and return
// "/b".
std::string uriOfPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : path) {
    // Unsigned, so that a byte above 127 cannot give a negative index into kHex.
    unsigned char byte = static_cast<unsigned char>(c);
    bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                 (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[byte >> 4]);
      uri.push_back(kHex[byte & 15]);
    }
  }
  return uri;
}

ByteEdit disableRuleEdit(std::string_view text, std::string_view rule) {
  std::string quoted = "\"";
  quoted.append(rule).append("\"");
  std::optional<DisableList> list = findDisableList(text);
  if (!list) return {0, 0, "disable = [" + quoted + "]\n"};
  // Backs up over blanks and line ends before "]", so the name lands right after the last item: in
  // `disable = ["a"]` last stays 14 and `, "b"` goes in there.
  std::size_t last = list->close;
  while (last > list->open + 1 &&
         (isBlank(text[last - 1]) || text[last - 1] == '\n' || text[last - 1] == '\r'))
    --last;
  bool empty = last == list->open + 1;
  bool trailingComma = !empty && text[last - 1] == ',';
  return {last, last, (empty || trailingComma ? "" : ", ") + quoted};
}

}  // namespace icaddlint::lsp
