// The names players give their entries, and how text reaches a page.
#pragma once

#include <optional>
#include <string>

namespace hall {

// The name to keep: `given` without the blanks around it, when that is 1 to
// 20 printable characters of valid UTF-8; nothing otherwise. Controls, line
// and paragraph separators and the marks that turn text around are not
// printable here.
std::optional<std::string> playerName(const std::string& given);

// Text for HTML, in an element or a quoted attribute.
std::string escapeHtml(const std::string& text);

}  // namespace hall
