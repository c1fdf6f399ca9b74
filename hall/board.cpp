#include "hall/board.h"

#include <cstdio>

#include "hall/names.h"

namespace hall {

namespace {

std::string grouped(std::int64_t n) {
    // The sign is taken off first, so that the commas are counted over digits alone and -1234
    // becomes -1,234.
    std::string digits = std::to_string(n < 0 ? -n : n);
    // Working from the right keeps the positions still to come valid after each insertion: 1234567
    // gets a comma at 4, then at 1, giving 1,234,567. Three digits or fewer start at 0 or below
    // and get none.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return n < 0 ? "-" + digits : digits;
}

std::string speedName(int speed) {
    if (speed == 1) return "slowest";
    if (speed == 15) return "fastest";
    return std::to_string(speed);
}

// The board's address for the same filter, at `offset` or after `after`.
std::string query(const Filter& filter, std::int64_t offset, const Entry* after = nullptr) {
    std::string q;
    if (filter.minutes != 0) q += "&minutes=" + std::to_string(filter.minutes);
    if (filter.speed != 0) q += "&speed=" + std::to_string(filter.speed);
    if (after)
        q += "&after=" + std::to_string(after->score) + "," + std::to_string(after->id);
    else if (offset != 0)
        q += "&offset=" + std::to_string(offset);
    if (q.empty()) return "/";
    q[0] = '?';
    return "/" + q;
}

std::string choice(const char* field, const char* anyText, int chosen, std::string (*label)(int)) {
    std::string html = "<label>" + std::string(field) + " <select name=\"" + field + "\">";
    html += "<option value=\"\">" + std::string(anyText) + "</option>";
    // Minutes and speed share the range 1 to 15. A chosen value of 0 matches no option, which
    // leaves the first one, with its empty value, showing.
    for (int n = 1; n <= 15; ++n) {
        html += "<option value=\"" + std::to_string(n) + "\"" + (n == chosen ? " selected" : "") + ">" + label(n) +
                "</option>";
    }
    return html + "</select></label> ";
}

std::string minutesLabel(int n) { return std::to_string(n); }

}  // namespace

std::string recordingFileName(const Entry& entry) {
    // Named by when the hall received it, "YYYY-MM-DD HH:MM:SS": the
    // recording's own start is its sender's word.
    std::string stem = "varmix-" + entry.submitted.substr(0, 10) + "-";
    for (const char c : entry.submitted.substr(11))
        if (c != ':') stem += c;
    return stem + "-score-" + std::to_string(entry.score) + ".varrec";
}

std::string boardPage(const std::vector<Entry>& entries, const Filter& filter, std::int64_t total) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>VARMIX hall of fame</title>\n<link rel=\"stylesheet\" href=\"/board.css\">\n"
        "<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">\n</head>\n<body>\n"
        "<h1>VARMIX hall of fame</h1>\n"
        "<p>Every score here was proved by replaying its game. <a href=\"/play/index.html\">Play</a></p>\n";
    html += "<form method=\"get\" action=\"/\">" + choice("minutes", "any", filter.minutes, minutesLabel) +
            choice("speed", "any", filter.speed, speedName) + "<button type=\"submit\">Show</button></form>\n";
    if (entries.empty()) {
        html += "<p class=\"empty\">No games here yet.</p>\n";
    } else {
        html +=
            "<table>\n<thead><tr><th>Rank</th><th>Name</th><th>Score</th><th>Minutes</th><th>Speed</th>"
            "<th>Received</th><th></th></tr></thead>\n<tbody>\n";
        for (const Entry& e : entries) {
            const std::string id = std::to_string(e.id);
            const std::string recording = "/api/games/" + id + "/recording";
            html += "<tr><td>" + std::to_string(e.rank) + "</td><td class=\"name\">" + escapeHtml(e.name) +
                    "</td><td class=\"score\">" + grouped(e.score) + "</td><td>" + std::to_string(e.minutes) +
                    "</td><td>" + speedName(e.speed) + "</td><td>" + escapeHtml(e.submitted.substr(0, 10)) +
                    "</td><td class=\"links\"><a href=\"/play/index.html?replay=" + recording +
                    "\">Watch</a> <a href=\"" + recording + "\" download=\"" + escapeHtml(recordingFileName(e)) +
                    "\">Download</a></td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
    }
    // Lower scores come after the last entry's key, which costs the same at
    // any depth; better ones, from a page reached by key, start again at the
    // top (the browser's Back retraces the way).
    const std::int64_t shownTo = entries.empty() ? filter.offset : entries.back().rank;
    html += "<p class=\"pages\">";
    if (filter.after)
        html += "<a href=\"" + escapeHtml(query(filter, 0)) + "\">Best scores</a> ";
    else if (filter.offset > 0)
        html += "<a href=\"" + escapeHtml(query(filter, std::max<std::int64_t>(0, filter.offset - filter.limit))) +
                "\">Better scores</a> ";
    html += std::to_string(total) + (total == 1 ? " game" : " games");
    if (!entries.empty() && shownTo < total)
        html += " <a href=\"" + escapeHtml(query(filter, 0, &entries.back())) + "\">Lower scores</a>";
    html += "</p>\n</body>\n</html>\n";
    return html;
}

// Built on the first call and kept until the program ends, so the reference stays valid. The
// narrow-screen rule hides the sixth column, the date, by its position: moving columns in
// boardPage means changing it here too.
const std::string& boardStyle() {
    static const std::string style =
        "body{font-family:system-ui,sans-serif;margin:0 auto;max-width:56em;padding:0.5em;background:#000;"
        "color:#ddd}\n"
        "h1{color:#5ff;font-size:1.4em}\na{color:#ff5}\n"
        "table{border-collapse:collapse;width:100%}\nth,td{padding:0.3em 0.4em;text-align:left;"
        "border-bottom:1px solid #336}\n"
        "td.score{text-align:right;font-variant-numeric:tabular-nums}\ntd.name{overflow-wrap:anywhere}\n"
        "form{margin:0.5em 0}\nselect,button{font-size:1em}\n"
        "td.links a{display:inline-block;margin:0 0.2em}\n"
        "@media (max-width:32em){body{font-size:0.9em;padding:0.2em}th,td{padding:0.3em 0.2em}"
        "th:nth-child(6),td:nth-child(6){display:none}td.links a{display:block}}\n";
    return style;
}

}  // namespace hall
