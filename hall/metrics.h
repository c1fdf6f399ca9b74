// The hall's metrics for an operator's scraper, in Prometheus's text
// exposition format (version 0.0.4). Counters are kept in atomics by the
// code that counts, each in the process where the event happens; the
// queue's gauges are read from the database at the moment of the scrape.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace hall {

// What became of an upload.
enum class UploadOutcome {
    accepted,     // stored on the board
    refused,      // its replay, or the hall before it, refused it
    duplicate,    // a game already in the hall, or waiting under another name
    rateLimited,  // too many from its client this minute
    tooLarge,     // past the largest recording
    nameTaken,    // the name is another player's
    nameClosed,   // the name was closed by the operator
};
inline constexpr int uploadOutcomes = 7;

// Counts one upload's outcome in the process's metrics.
void countUpload(UploadOutcome outcome);

// The outcome of an upload answered with `status` (201, 400, 409, 413,
// 429), or nothing for an answer that is no outcome (202, 5xx).
std::optional<UploadOutcome> outcomeOfStatus(int status);

// The queue as a scrape sees it.
struct QueueState {
    std::int64_t pending = 0;
    double oldestSeconds = 0;  // the oldest pending submission's age; 0 when none
};

class Metrics {
public:
    void countUpload(UploadOutcome outcome);
    // A replay that ended in a stored verdict, by the wall clock.
    void observeVerification(std::chrono::steady_clock::duration replay);
    // A statement or a connection the database refused or failed.
    void countDatabaseError();
    // An answer the public listener sent.
    void countResponse(int status);
    // A log line left out because standard error did not take it in time.
    void countDroppedLogLine();
    std::uint64_t droppedLogLines() const { return droppedLogLines_; }

    // The text of a scrape; `queue` is nothing when the database did not
    // answer, which leaves its gauges out and says the database is down.
    std::string exposition(const std::optional<QueueState>& queue) const;

    // Upper bounds of the verification histogram's buckets, in seconds.
    static constexpr std::array<double, 10> bounds = {0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

private:
    using Counter = std::atomic<std::uint64_t>;
    std::array<Counter, uploadOutcomes> uploads_{};
    std::array<Counter, bounds.size() + 1> buckets_{};  // each its own, not cumulative; the last past every bound
    Counter verificationMicroseconds_{0};
    Counter databaseErrors_{0};
    std::array<Counter, 500> responses_{};  // by status, 100 to 599
    Counter droppedLogLines_{0};
};

// The process's metrics.
Metrics& metrics();

}  // namespace hall
