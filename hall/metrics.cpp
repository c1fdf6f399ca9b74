// The hall's metrics and their text for a scrape.
#include "hall/metrics.h"

#include <charconv>

namespace hall {

namespace {

const char* const outcomeLabels[uploadOutcomes] = {"accepted",  "refused",    "duplicate",  "rate_limited",
                                                   "too_large", "name_taken", "name_closed"};

// A number as the format writes it: the shortest text that reads back the
// same, "+Inf" past every bound.
std::string number(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("NaN");
}

void header(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

void sample(std::string& out, const std::string& name, const std::string& value) {
    out += name;
    out += ' ';
    out += value;
    out += '\n';
}

}  // namespace

void countUpload(UploadOutcome outcome) { metrics().countUpload(outcome); }

std::optional<UploadOutcome> outcomeOfStatus(int status) {
    switch (status) {
        case 201: return UploadOutcome::accepted;
        case 400: return UploadOutcome::refused;
        case 409: return UploadOutcome::duplicate;
        case 413: return UploadOutcome::tooLarge;
        case 429: return UploadOutcome::rateLimited;
        default: return std::nullopt;
    }
}

void Metrics::countUpload(UploadOutcome outcome) { ++uploads_[static_cast<std::size_t>(outcome)]; }

void Metrics::observeVerification(std::chrono::steady_clock::duration replay) {
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(replay).count();
    const double seconds = static_cast<double>(micro) / 1e6;
    std::size_t bucket = 0;
    while (bucket < bounds.size() && seconds > bounds[bucket]) ++bucket;
    verificationMicroseconds_ += static_cast<std::uint64_t>(micro < 0 ? 0 : micro);
    ++buckets_[bucket];
}

void Metrics::countDatabaseError() { ++databaseErrors_; }

void Metrics::countResponse(int status) {
    if (status >= 100 && status <= 599) ++responses_[static_cast<std::size_t>(status - 100)];
}

void Metrics::countDroppedLogLine() { ++droppedLogLines_; }

std::string Metrics::exposition(const std::optional<QueueState>& queue) const {
    std::string out;
    header(out, "varmix_hall_uploads_total", "counter",
           "Uploads by outcome, each counted by the process that decided it: the server for those answered "
           "without a replay, the verifying process for its verdicts.");
    for (int o = 0; o < uploadOutcomes; ++o)
        sample(out, std::string("varmix_hall_uploads_total{outcome=\"") + outcomeLabels[o] + "\"}",
               std::to_string(uploads_[static_cast<std::size_t>(o)].load()));

    header(out, "varmix_hall_verification_seconds", "histogram",
           "Wall-clock time of each replay that ended in a stored verdict, in the process that replayed it.");
    std::uint64_t total = 0;
    for (std::size_t b = 0; b <= bounds.size(); ++b) {
        total += buckets_[b].load();
        const std::string bound = b < bounds.size() ? number(bounds[b]) : "+Inf";
        sample(out, "varmix_hall_verification_seconds_bucket{le=\"" + bound + "\"}", std::to_string(total));
    }
    sample(out, "varmix_hall_verification_seconds_sum", number(static_cast<double>(verificationMicroseconds_) / 1e6));
    sample(out, "varmix_hall_verification_seconds_count", std::to_string(total));

    header(out, "varmix_hall_database_up", "gauge", "1 when the database answered this scrape's query, else 0.");
    sample(out, "varmix_hall_database_up", queue ? "1" : "0");
    if (queue) {
        header(out, "varmix_hall_queue_pending", "gauge", "Submissions waiting for their verdict.");
        sample(out, "varmix_hall_queue_pending", std::to_string(queue->pending));
        header(out, "varmix_hall_queue_oldest_pending_seconds", "gauge",
               "Age of the oldest submission waiting for its verdict; 0 when none waits.");
        sample(out, "varmix_hall_queue_oldest_pending_seconds", number(queue->oldestSeconds));
    }
    header(out, "varmix_hall_database_errors_total", "counter",
           "Statements and connections the database failed or refused in this process.");
    sample(out, "varmix_hall_database_errors_total", std::to_string(databaseErrors_.load()));

    header(out, "varmix_hall_http_requests_total", "counter", "Answers of the public listener, by status code.");
    for (std::size_t s = 0; s < responses_.size(); ++s)
        if (const std::uint64_t n = responses_[s].load())
            sample(out, "varmix_hall_http_requests_total{code=\"" + std::to_string(s + 100) + "\"}", std::to_string(n));

    header(out, "varmix_hall_log_lines_dropped_total", "counter",
           "Log lines left out because standard error did not take them in time.");
    sample(out, "varmix_hall_log_lines_dropped_total", std::to_string(droppedLogLines_.load()));
    return out;
}

Metrics& metrics() {
    // Never destroyed: threads that outlive main's return may still count.
    static Metrics* const process = new Metrics;
    return *process;
}

}  // namespace hall
