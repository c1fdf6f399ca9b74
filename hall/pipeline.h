// One path for every upload, whatever the database: stored pending in its
// request's transaction, verified by the workers that take the queue, and
// answered with the verdict when it comes within the wait, or else with
// where to ask for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hall/http_limits.h"
#include "hall/store.h"

namespace hall {

// An answer to an API request: its status, its JSON body and any headers
// beside the usual ones.
struct Answer {
    int status = 200;
    nlohmann::json body;
    std::vector<std::pair<std::string, std::string>> headers;
    // What the upload's name came to; refusesName(name) for a 403 of the
    // name's (taken, wrongKey, closed).
    NameStanding name = NameStanding::unchecked;
};

// An answer with an error: {"error": text}.
Answer errorAnswer(int status, const std::string& text);

struct PipelineOptions {
    std::chrono::seconds wait{5};  // for a verdict before answering 202
    std::chrono::seconds idle{5};  // the longest a wait goes without looking at the database
    // Uploads that wait for their verdict at once, from one client and in
    // all; any more are answered 202 as soon as they are stored. Each wait
    // holds a thread of the front's: no client, nor a few, may hold them
    // all while another's upload waits for one.
    int waitsPerClient = 2;
    int waits = 24;
};

class Pipeline {
public:
    Pipeline(Store& store, const PipelineOptions& options);

    // An upload of `bytes` (at most largestRecording) under `name` (already
    // a valid player name) from `client` (an address, IPv6 by its /64: the
    // unit of fairness). Once the upload is stored, blocks for the wait at
    // most.
    // `key` is the one the upload came with (Authorization: Bearer). An
    // upload that takes a name nobody holds is answered with the name's new
    // key ("key"), and that answer alone ever shows it.
    Answer submit(const std::string& client, const std::string& name, const std::string& bytes,
                  const std::optional<std::string>& key = std::nullopt);

    // A new key for `name` given its current `key`: 200 {"name", "key"}; the
    // old key stops working.
    Answer changeKey(const std::string& name, const std::optional<std::string>& key);

    // The uploads waiting for their verdict now.
    int waiting() const;

    // What became of submission `id`.
    Answer submission(std::int64_t id);

    // The answer an upload gets for `s`, as a verdict or where to ask for it.
    static Answer answerOf(const Submission& s);

private:
    // The answer to an upload of `client` once queued.
    Answer settle(const std::string& client, const Queue::Queued& q);

    Store& store_;
    Queue& queue_;
    PipelineOptions options_;
    Budget waits_;  // the uploads waiting for their verdicts, by client
};

}  // namespace hall
