// The hall's entries in a database: SQLite in a file for a hall on one
// machine, or a PostgreSQL server shared by any number of web servers and
// verification workers. One transaction per entry, the recording stored with
// it, so that a kill at any moment leaves no half entry. The schema carries
// its version and is migrated when the store opens; both databases take the
// same steps.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hall/name_claims.h"
#include "hall/verify.h"

namespace hall {

class SqlSession;  // hall/submissions.h

struct Entry {
    std::int64_t id = 0;
    std::string name;
    std::int64_t score = 0;
    int minutes = 0;
    int speed = 0;
    std::string played;  // the run's recorded start
    std::string sha256;
    std::int64_t length = 0;
    std::string verifiedBy;  // the version of the program that verified it
    std::string submitted;   // UTC, "2026-12-17 12:00:00"
    std::int64_t rank = 0;   // on the whole board
};

// An entry taken off the board.
struct Removal {
    std::int64_t entryId = 0;
    std::string name;
    std::int64_t score = 0;
    std::string reason;
    std::string removed;  // UTC, "2026-12-17 12:00:00"
};

// An entry's place in the board's order, best score first, ties to the
// older entry (the smaller id).
struct BoardKey {
    std::int64_t score = 0;
    std::int64_t id = 0;
};

// The deepest offset a listing takes: a page further down is asked by the
// key of the entry before it, which costs the same at any depth, where an
// offset costs a walk of every entry above it.
inline constexpr std::int64_t deepestOffset = 10'000;

// Which entries a listing shows; 0 for any minutes or speed.
struct Filter {
    int minutes = 0;
    int speed = 0;
    int limit = 50;
    std::int64_t offset = 0;        // at most deepestOffset; ignored with `after`
    std::optional<BoardKey> after;  // the entries after this key, whether or not it is still on the board
};

// The store cannot be written or reached now (a full disk, a read-only file,
// a database server that is down); trying again later may succeed.
struct StoreUnwritable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A recording waiting in the database for a worker to verify it.
struct Job {
    std::int64_t id = 0;
    std::string lease;  // this taking's own token
    std::string sha256;
    std::string recording;
    int attempts = 0;  // takings so far, this one included
};

// Takings of one submission before the hall gives up on it: a replay ended
// from outside, or a worker that died under it, three times.
inline constexpr int mostAttempts = 3;

// What became of a submission.
struct Submission {
    enum class State { pending, accepted, refused };
    std::int64_t id = 0;  // 0 for an entry that came without one
    State state = State::pending;
    std::string verdict;                 // the replay's words, or why it was refused
    std::int64_t entryId = 0;            // accepted: its entry
    std::int64_t duplicateOf = 0;        // refused: the entry it repeats
    std::optional<std::string> removal;  // why that entry (either) was taken off the board
    bool hallFault = false;              // refused because the hall could not replay it
    std::optional<Entry> entry;          // accepted and still on the board
};

// Verification as work in the database: uploads are stored pending, and
// workers anywhere take them one at a time under a lease that runs out,
// taking turns among the clients that sent them.
class Queue {
public:
    virtual ~Queue() = default;

    struct Queued {
        // The new submission, pending; or the earlier one these bytes
        // repeat (pending, accepted or refused); or, with id 0, the entry
        // that holds them (accepted for its own sender, refused as a copy
        // for anyone else).
        Submission submission;
        bool fresh = false;      // stored now, by this call
        bool otherName = false;  // pending under another player's name
        // Whose the name is: an upload refused for it (taken, wrongKey,
        // closed) stores nothing; one that reserves it was stored fresh.
        NameCheck name;
    };
    // Stores an upload from `client` (an address, the unit of fairness) as
    // pending, in one transaction, unless its name is another player's or
    // its bytes were sent before. A fresh upload under a name nobody holds
    // reserves it for the claim's new key in the same transaction.
    virtual Queued enqueue(const std::string& client, const NameClaim& name, const std::string& sha256,
                           const std::string& recording) = 0;
    virtual std::optional<Submission> submission(std::int64_t id) = 0;
    // The pending submission no one holds whose turn comes first (each
    // client's uploads take turns with the others'), held now for `lease`.
    // Refuses those taken mostAttempts times that never came back.
    virtual std::optional<Job> take(std::chrono::seconds lease) = 0;
    enum class Finished {
        lost,    // another took it since: nothing stored
        stored,  // the verdict, and the entry when accepted
        again,   // the hall failed to replay it: pending again, for another try
    };
    // Stores the verdict if `job`'s lease is still the submission's.
    virtual Finished finish(const Job& job, const Verification& v) = 0;

    // The waits, woken when work is queued or a verdict stored, by any
    // process. A lease that runs out sends no word: it is found by a worker's
    // next look, `most` after its last.
    //
    // Taken before a look for work (take) that found none, then given to
    // awaitWork, which waits at most `most` for work queued since.
    virtual std::uint64_t workSeen() = 0;
    virtual void awaitWork(std::uint64_t seen, std::chrono::milliseconds most) = 0;
    // Ends the waits for work, now and later: the workers are stopping.
    virtual void stopWork() = 0;
    // The submission once its verdict is stored, or as it stands after
    // `most`; looked at again every `recheck` meanwhile, should word of the
    // verdict be lost.
    virtual std::optional<Submission> awaitVerdict(std::int64_t id, std::chrono::milliseconds most,
                                                   std::chrono::milliseconds recheck) = 0;
};

class Store {
public:
    virtual ~Store() = default;

    // The schema version the store holds after opening.
    virtual int schemaVersion() = 0;

    virtual std::optional<Entry> entry(std::int64_t id) = 0;
    virtual std::vector<Entry> list(const Filter& filter) = 0;
    virtual std::int64_t count(const Filter& filter) = 0;
    virtual std::optional<std::string> recording(std::int64_t id) = 0;
    // Takes an entry off the board, keeping why; false when there is no such
    // entry on the board.
    virtual bool remove(std::int64_t id, const std::string& reason) = 0;
    // The entries taken off the board, the latest removal first.
    virtual std::vector<Removal> removals() = 0;
    // Puts a removed entry back on the board and forgets its removal; false
    // when `id` is no removed entry.
    virtual bool restore(std::int64_t id) = 0;

    // The queue of submissions, which every upload goes through.
    virtual Queue& queue() = 0;

    // `work` in one transaction that writes (an operator's command).
    virtual void inTransaction(const std::function<void(SqlSession&)>& work) = 0;
};

// A database named by `where`: a libpq connection string
// ("postgresql://USER@HOST:PORT/DB") or the path of an SQLite file, made
// (with its folder) when missing.
std::unique_ptr<Store> openStore(const std::string& where);
bool isPostgresql(const std::string& where);

// Each schema step in both databases' words: step N takes version N-1 to N.
struct Migration {
    const char* sqlite;
    const char* postgresql;
};
extern const std::vector<Migration> migrations;

std::string utcNow();

// On the board, ranked best first; ties go to the older entry. Two counts
// that each walk the board's index rather than one that reads every entry.
extern const char* const rankOf;
extern const char* const entryColumns;

}  // namespace hall
