// The queue of submissions in the SQL that both databases run, so that a
// hall on SQLite and one on PostgreSQL take, verify, refuse and answer
// uploads alike. Each function runs inside a transaction its store opened.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hall/store.h"
#include "hall/wakeups.h"

namespace hall {

// A value for a statement.
struct SqlParam {
    enum class Kind { text, integer, bytes, null };
    SqlParam(std::int64_t n) : kind(Kind::integer), number(n) {}       // NOLINT(google-explicit-constructor)
    SqlParam(int n) : kind(Kind::integer), number(n) {}                // NOLINT(google-explicit-constructor)
    SqlParam(std::string t) : kind(Kind::text), text(std::move(t)) {}  // NOLINT(google-explicit-constructor)
    SqlParam(const char* t) : kind(Kind::text), text(t) {}             // NOLINT(google-explicit-constructor)
    static SqlParam bytes(const std::string& b) {
        SqlParam p(b);
        p.kind = Kind::bytes;
        return p;
    }
    static SqlParam null() {
        SqlParam p("");
        p.kind = Kind::null;
        return p;
    }
    Kind kind;
    std::int64_t number = 0;
    std::string text;
};

// A row as text, NULL as nothing.
using SqlRow = std::vector<std::optional<std::string>>;

// One connection in its transaction, as the queue uses it. Statements take
// their values at each `?`.
class SqlSession {
public:
    virtual ~SqlSession() = default;
    virtual bool postgresql() const = 0;
    virtual std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlParam>& params = {}) = 0;
    // The first column of the first row, as bytes (a recording).
    virtual std::optional<std::string> bytes(const std::string& sql, const std::vector<SqlParam>& params) = 0;
    // Tells the other processes, once the transaction commits.
    virtual void notify(const char* channel, const std::string& payload) = 0;
};

// The events the waits of this process hear of after a commit.
struct Woken {
    bool work = false;
    std::vector<std::int64_t> verdicts;
    void tell(Wakeups& wakeups) const;
};

Queue::Queued enqueueIn(SqlSession& s, const std::string& client, const NameClaim& name, const std::string& sha256,
                        const std::string& recording, Woken& woken);
// Without its entry, which the store reads with its rank.
std::optional<Submission> submissionIn(SqlSession& s, std::int64_t id);
std::optional<Job> takeIn(SqlSession& s, std::chrono::seconds lease, Woken& woken);
Queue::Finished finishIn(SqlSession& s, const Job& job, const Verification& v, Woken& woken);

// The submission once its verdict is stored, read by `look`, waiting on
// `wakeups` meanwhile (see Queue::awaitVerdict).
std::optional<Submission> awaitVerdictOn(Wakeups& wakeups, std::int64_t id, std::chrono::milliseconds most,
                                         std::chrono::milliseconds recheck,
                                         const std::function<std::optional<Submission>()>& look);

// Why a submission that the hall failed to replay is refused.
extern const char* const cannotVerify;

}  // namespace hall
