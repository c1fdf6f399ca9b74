// The hall in a PostgreSQL database that any number of web servers and
// workers share. Each process keeps a few connections, each statement is
// prepared once on each, and a connection the server dropped is forgotten
// and made again on the next use, so the hall recovers by itself when its
// database comes back.
#include <libpq-fe.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "hall/pg_listener.h"
#include "hall/store.h"
#include "hall/wakeups.h"

namespace hall {

namespace {

// A value for a statement: text, or bytes sent as they are.
struct Param {
    // These constructors convert implicitly so that a call can pass a plain list such as {id,
    // reason, utcNow()}. Numbers travel as decimal text, which the server reads as the type of
    // their placeholder.
    Param(std::int64_t n) : value(std::to_string(n)) {}  // NOLINT(google-explicit-constructor)
    Param(int n) : value(std::to_string(n)) {}           // NOLINT(google-explicit-constructor)
    Param(std::string text) : value(std::move(text)) {}  // NOLINT(google-explicit-constructor)
    // Sent as text, a bytea would be parsed for backslash escapes and would end at its first zero
    // byte; the flag makes run send it as binary, by its length.
    static Param bytes(const std::string& b) {
        Param p(b);
        p.binary = true;
        return p;
    }
    std::string value;
    bool binary = false;
};

// Owns one answer of the server. Copies share the same PGresult and the last one to go clears it;
// text and bytes are handed out as copies, so they outlive it.
class Result {
public:
    explicit Result(PGresult* result) : result_(result, PQclear) {}
    int rows() const { return PQntuples(result_.get()); }
    bool null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    std::string text(int row, int column) const {
        return {PQgetvalue(result_.get(), row, column),
                static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
    }
    // A NULL arrives as empty text, on which stoll throws, so a column read this way must hold a
    // number.
    std::int64_t integer(int row, int column) const { return std::stoll(text(row, column)); }
    std::string bytes(int row, int column) const {
        // run asks for its answers in text format, so a bytea arrives encoded: the six characters
        // \x4142 stand for the two bytes AB. PQunescapeBytea allocates the decoded copy, which
        // PQfreemem must give back.
        std::size_t length = 0;
        unsigned char* raw =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column)), &length);
        if (raw == nullptr) throw std::runtime_error("the hall's database: out of memory");
        std::string out(reinterpret_cast<const char*>(raw), length);
        PQfreemem(raw);
        return out;
    }
    // Reads ten columns by position, so a query must select them in this order. The rank is not
    // among them and is left to the caller.
    Entry entry(int row) const {
        Entry e;
        e.id = integer(row, 0);
        e.name = text(row, 1);
        e.score = integer(row, 2);
        e.minutes = static_cast<int>(integer(row, 3));
        e.speed = static_cast<int>(integer(row, 4));
        e.played = text(row, 5);
        e.sha256 = text(row, 6);
        e.length = integer(row, 7);
        e.verifiedBy = text(row, 8);
        e.submitted = text(row, 9);
        return e;
    }

private:
    std::shared_ptr<PGresult> result_;
};

// One connection to the server.
class Connection {
public:
    explicit Connection(const std::string& where) {
        const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
        const char* values[] = {where.c_str(), "5", "varmix-hall", nullptr};
        // The final 1 lets dbname hold a whole connection string. Settings that follow it in the
        // arrays win over the same ones inside the string, so the five-second timeout holds
        // whatever the string says.
        conn_ = PQconnectdbParams(keys, values, 1);
        if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
            // The message is copied before PQfinish frees it. The destructor does not run for a
            // constructor that throws, so the connection has to be closed here.
            const std::string message = conn_ ? firstLine(PQerrorMessage(conn_)) : "out of memory";
            PQfinish(conn_);
            throw StoreUnwritable("cannot reach the hall's database: " + message);
        }
        // The server's notices ("already exists, skipping") are not the
        // hall's to print.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Tells what libpq saw last, without asking the server: an idle connection that was cut still
    // looks healthy until a statement fails on it.
    bool healthy() const { return PQstatus(conn_) == CONNECTION_OK; }

    // A statement without values (BEGIN, COMMIT, a migration's steps).
    void execute(const std::string& sql) { check(PQexec(conn_, sql.c_str())); }

    // A statement with values, prepared on this connection the first time.
    Result run(const std::string& sql, const std::vector<Param>& params = {}) {
        // Looked up by the exact text, so values belong in placeholders: written into the SQL,
        // each new value would prepare another statement. The server keeps prepared statements
        // through a rollback, so the map stays true after one.
        auto known = prepared_.find(sql);
        if (known == prepared_.end()) {
            const std::string name = "s" + std::to_string(prepared_.size());
            // Checked before the name is stored: if the server refuses the statement, the map is
            // unchanged and the next statement uses the same name. The first is s0, the second s1.
            check(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
            known = prepared_.emplace(sql, name).first;
        }
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const Param& p : params) {
            // These point into `params`, which outlives the call. The lengths matter for binary
            // values; a text value ends at its terminating zero.
            values.push_back(p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        return check(PQexecPrepared(conn_, known->second.c_str(), static_cast<int>(params.size()), values.data(),
                                    lengths.data(), formats.data(), 0));
    }

private:
    static std::string firstLine(const char* text) {
        std::string s = text ? text : "";
        return s.substr(0, s.find('\n'));
    }
    Result check(PGresult* raw) {
        // Ownership comes first, so the answer is cleared on the throwing paths too.
        Result result(raw);
        const ExecStatusType status = PQresultStatus(raw);
        if (raw != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) return result;
        const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
        // Copied out, since the field belongs to the answer. An error raised by libpq itself, such
        // as a lost connection, has no SQLSTATE and leaves the code empty.
        const std::string code = state ? state : "";
        const std::string message = "the hall's database: " + firstLine(PQerrorMessage(conn_));
        // The connection is gone, the server is stopping or out of room, or
        // the transaction lost a race: another try later may succeed.
        const std::string family = code.substr(0, 2);
        // The first two characters give the class of the error: 40001, a serialization failure,
        // becomes StoreUnwritable, while 23505, a unique violation, becomes a plain runtime_error.
        // transaction tries again after the former alone.
        if (!healthy() || code.empty() || family == "08" || family == "57" || family == "53" || family == "40")
            throw StoreUnwritable(message);
        throw std::runtime_error(message);
    }

    PGconn* conn_ = nullptr;
    std::map<std::string, std::string> prepared_;  // SQL to its name
};

// An entry's rank on the board (best first, ties to the older entry): the
// entries of the bands above its own, then those above it in its band.
const char* const rankByBands =
    "(SELECT COALESCE(SUM(entries), 0) FROM board_scores WHERE band > e.score >> 10) + (SELECT COUNT(*) FROM "
    "entries b WHERE b.on_board = 1 AND b.score > e.score AND b.score < ((e.score >> 10) + 1) << 10) + (SELECT "
    "COUNT(*) FROM entries b WHERE b.on_board = 1 AND b.score = e.score AND b.id < e.id) + 1";

// The board and the work queue over one small pool of connections. Public methods borrow a
// connection through use, or through transaction when several tables must change together; helpers
// that take a Connection work on the caller's, and so inside its transaction.
class PgStore final : public Store, public Queue {
public:
    explicit PgStore(std::string where) : where_(std::move(where)) { migrate(); }

    int schemaVersion() override {
        return static_cast<int>(use([](Connection& c) {
            const Result r = c.run("SELECT version FROM hall_schema");
            return r.rows() == 1 ? r.integer(0, 0) : 0;
        }));
    }

    std::optional<std::int64_t> duplicateOf(const std::string& sha256, const std::string& runKey) override {
        return use([&](Connection& c) { return entryWith(c, sha256, runKey); });
    }

    std::optional<std::int64_t> add(const std::string& name, const Verification& v, const std::string& sha256,
                                    const std::string& recording, std::int64_t& duplicate) override {
        return transaction([&](Connection& c) -> std::optional<std::int64_t> {
            // Direct entries draw their ids from the submissions' sequence, because finish gives
            // an entry the id of its submission: the two kinds cannot clash. An id drawn for a
            // duplicate is skipped for good.
            const std::int64_t id = c.run("SELECT nextval(pg_get_serial_sequence('submissions', 'id'))").integer(0, 0);
            if (insertEntry(c, id, name, v, sha256, recording)) return id;
            // Written on a conflict and otherwise left as the caller set it; 0 means that the
            // entry in the way was not found.
            duplicate = entryWith(c, sha256, v.runKey).value_or(0);
            return std::nullopt;
        });
    }

    std::optional<Entry> entry(std::int64_t id) override {
        return use([&](Connection& c) -> std::optional<Entry> {
            // An entry with score 5000 is in band 4 (5000 >> 10), which holds 4096 to 5119. Its
            // rank adds up the counters of bands 5 and higher, the entries from 5001 to 5119 and
            // the older ones at 5000, plus one.
            const Result r = c.run(std::string("SELECT ") + entryColumns + ", " + rankByBands +
                                       " FROM entries e WHERE id = $1 AND on_board = 1",
                                   {id});
            if (r.rows() == 0) return std::nullopt;
            Entry e = r.entry(0);
            e.rank = r.integer(0, 10);
            return e;
        });
    }

    std::vector<Entry> list(const Filter& filter) override {
        return use([&](Connection& c) {
            // The page's ids first, from the index alone, then only their
            // rows: a page far down the board reads 50 rows, not all above.
            std::vector<Param> params;
            // Each push gives the placeholder its number, so the order of the calls is the order
            // of the values. With minutes and speed both set they are $1 and $2, the limit $3 and
            // the offset $4.
            std::string page = "SELECT id FROM entries" + whereOf(filter, params);
            page += " ORDER BY score DESC, id LIMIT $" + std::to_string(push(params, filter.limit));
            page += " OFFSET $" + std::to_string(push(params, filter.offset));
            // IN keeps no order, so the rows are sorted again by the same keys. The id settles
            // equal scores, without which neighbouring pages could repeat or skip an entry.
            const Result r = c.run(std::string("SELECT ") + entryColumns + " FROM entries WHERE id IN (" + page +
                                       ") ORDER BY score DESC, id",
                                   params);
            std::vector<Entry> entries;
            for (int row = 0; row < r.rows(); ++row) {
                entries.push_back(r.entry(row));
                // This rank counts within the filter: at offset 50 the first row is 51. entry
                // ranks against the whole board instead.
                entries.back().rank = filter.offset + row + 1;
            }
            return entries;
        });
    }

    std::int64_t count(const Filter& filter) override {
        return use([&](Connection& c) {
            std::vector<Param> params;
            // Adds up the counters per minutes and speed rather than counting entries. They stay
            // right because insertEntry and remove change them in the same transaction as the
            // entry.
            std::string where = " WHERE TRUE";
            if (filter.minutes != 0) where += " AND minutes = $" + std::to_string(push(params, filter.minutes));
            if (filter.speed != 0) where += " AND speed = $" + std::to_string(push(params, filter.speed));
            // A sum over no rows is NULL, which integer could not read; COALESCE makes it 0.
            return c.run("SELECT COALESCE(SUM(entries), 0) FROM board_counts" + where, params).integer(0, 0);
        });
    }

    std::optional<std::string> recording(std::int64_t id) override {
        return use([&](Connection& c) -> std::optional<std::string> {
            // A removed entry's recording stays in its table; the join on on_board keeps it from
            // being handed out.
            const Result r = c.run(
                "SELECT r.bytes FROM recordings r JOIN entries e ON e.id = r.entry_id WHERE r.entry_id = $1 AND "
                "e.on_board = 1",
                {id});
            if (r.rows() == 0) return std::nullopt;
            return r.bytes(0, 0);
        });
    }

    bool remove(std::int64_t id, const std::string& reason) override {
        return transaction([&](Connection& c) {
            // The test on on_board lets one removal through: a second call, even at the same
            // moment, changes no row, returns false and leaves the counters alone.
            const Result off = c.run(
                "UPDATE entries SET on_board = 0 WHERE id = $1 AND on_board = 1 RETURNING minutes, speed, score", {id});
            if (off.rows() == 0) return false;
            c.run("INSERT INTO removals (entry_id, reason, removed) VALUES ($1, $2, $3)", {id, reason, utcNow()});
            c.run("UPDATE board_counts SET entries = entries - 1 WHERE minutes = $1 AND speed = $2",
                  {off.integer(0, 0), off.integer(0, 1)});
            // insertEntry also changes board_counts before board_scores. With the same order in
            // both, two transactions cannot each hold the counter the other needs.
            c.run("UPDATE board_scores SET entries = entries - 1 WHERE band = $1::bigint >> 10", {off.integer(0, 2)});
            return true;
        });
    }

    Queue* queue() override { return this; }

    Queued enqueue(const std::string& name, const std::string& sha256, const std::string& recording) override {
        // Set inside the transaction but acted on after it: a waiter woken before the commit would
        // look and find no job.
        bool stored = false;
        const Queued q = transaction([&](Connection& c) {
            Queued q;
            if (const std::optional<std::int64_t> id = entryWith(c, sha256, "")) {
                q.id = *id;
                q.duplicate = true;
                return q;
            }
            // The conflict rule covers pending submissions alone. Two senders of the same
            // recording share one row, while a recording that was refused earlier can be queued
            // again.
            const Result r = c.run(
                "INSERT INTO submissions (name, sha256, recording, submitted) VALUES ($1, $2, $3, $4) "
                "ON CONFLICT (sha256) WHERE state = 'pending' DO NOTHING RETURNING id",
                {name, sha256, Param::bytes(recording), utcNow()});
            if (r.rows() == 1) {
                q.id = r.integer(0, 0);
                stored = true;
                // The server delivers this at the commit and drops it on a rollback, so whoever
                // hears of the job can also see it.
                c.run("SELECT pg_notify($1, '')", {std::string(workChannel)});
                return q;
            }
            // DO NOTHING returns no row on a conflict, so the id of the submission already waiting
            // takes a query of its own.
            const Result waiting =
                c.run("SELECT id FROM submissions WHERE sha256 = $1 AND state = 'pending'", {sha256});
            q.id = waiting.rows() == 1 ? waiting.integer(0, 0) : 0;
            q.pending = true;
            return q;
        });
        // This process's own waits need not wait for the notification.
        if (stored) wakeups_.work();
        return q;
    }

    std::uint64_t workSeen() override {
        // Started here too, so that a process that does nothing but wait for work also hears of
        // jobs queued by others.
        listen();
        return wakeups_.workSeen();
    }

    void awaitWork(std::uint64_t seen, std::chrono::milliseconds most) override {
        listen();
        wakeups_.awaitWork(seen, Wakeups::Clock::now() + most);
    }

    void stopWork() override { wakeups_.stopWork(); }

    std::optional<Submission> awaitVerdict(std::int64_t id, std::chrono::milliseconds most,
                                           std::chrono::milliseconds recheck) override {
        listen();
        // A fixed end, so that wakings and rechecks do not stretch the wait.
        const Wakeups::Clock::time_point until = Wakeups::Clock::now() + most;
        // Made before the first read, so that no gap is left between reading the state and
        // starting to watch for its change.
        Wakeups::Watch watch(wakeups_, id);
        for (;;) {
            std::optional<Submission> s = submission(id);
            // The state is read before the time is tested, so even a wait of zero looks once. When
            // the time runs out the submission comes back still pending; an unknown id comes back
            // empty at once.
            if (!s || s->state != Submission::State::pending || Wakeups::Clock::now() >= until) return s;
            // The recheck bounds what a lost notification costs. With `most` at 30 seconds and
            // `recheck` at 5, an undisturbed wait reads the state about every five seconds and the
            // last time at 30.
            watch.wait(std::min(until, Wakeups::Clock::now() + recheck));
        }
    }

    std::optional<Submission> submission(std::int64_t id) override {
        const std::optional<Submission> s = use([&](Connection& c) -> std::optional<Submission> {
            const Result r = c.run("SELECT state, verdict, duplicate_of FROM submissions WHERE id = $1", {id});
            if (r.rows() == 0) return std::nullopt;
            Submission s;
            s.id = id;
            const std::string state = r.text(0, 0);
            // A text other than these two reads as pending.
            s.state = state == "accepted"  ? Submission::State::accepted
                      : state == "refused" ? Submission::State::refused
                                           : Submission::State::pending;
            s.verdict = r.text(0, 1);
            s.duplicateOf = r.integer(0, 2);
            return s;
        });
        // The entry is fetched after use has given its connection back. Asking for a second one
        // while holding the first could leave every caller waiting once the pool is used up.
        if (!s || s->state != Submission::State::accepted) return s;
        Submission accepted = *s;
        // Found under the submission's own id; empty when the entry has been taken off the board
        // since.
        accepted.entry = entry(id);
        return accepted;
    }

    std::optional<Job> take(std::chrono::seconds lease) override {
        // Not a transaction: each statement commits by itself, so other workers see the lease at
        // once and no row stays locked while the recording is being verified.
        return use([&](Connection& c) -> std::optional<Job> {
            // A recording that was taken three times and never finished
            // stopped its workers each time: it is refused, not tried again.
            c.run(
                "WITH refused AS (UPDATE submissions SET state = 'refused', verdict = 'the hall could not verify "
                "this recording', recording = NULL WHERE state = 'pending' AND attempts >= 3 AND lease_until < "
                "now() RETURNING id) SELECT pg_notify($1, id::text) FROM refused",
                {std::string(verdictChannel)});
            Job job;
            job.lease = newLease();
            // SKIP LOCKED gives workers asking together different jobs instead of making them
            // queue for the oldest. A job whose lease has run out is free again, and each taking
            // adds to its attempts: after the third has run out, the statement above refuses it.
            const Result r = c.run(
                "UPDATE submissions SET lease = $1, lease_until = now() + make_interval(secs => $2), "
                "attempts = attempts + 1 WHERE id = (SELECT id FROM submissions WHERE state = 'pending' AND "
                "(lease_until IS NULL OR lease_until < now()) ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
                "RETURNING id, sha256, recording",
                {job.lease, static_cast<std::int64_t>(lease.count())});
            if (r.rows() == 0) return std::nullopt;
            job.id = r.integer(0, 0);
            job.sha256 = r.text(0, 1);
            job.recording = r.bytes(0, 2);
            return job;
        });
    }

    bool finish(const Job& job, const Verification& v) override {
        const bool stored = transaction([&](Connection& c) {
            // The row stays locked until the commit, so no other worker can take the job while its
            // verdict is written. The lease must match: a worker that overran it, with the job
            // taken again since, finds nothing and its verdict is dropped.
            const Result held =
                c.run("SELECT name FROM submissions WHERE id = $1 AND lease = $2 AND state = 'pending' FOR UPDATE",
                      {job.id, job.lease});
            if (held.rows() == 0) return false;
            std::string state = v.accepted ? "accepted" : "refused";
            std::string verdict = v.verdict;
            std::int64_t duplicate = 0;
            // The entry takes the submission's id, which is how submission finds it later. A
            // recording can pass verification and still be refused here, when the same run reached
            // the board first.
            if (v.accepted && !insertEntry(c, job.id, held.text(0, 0), v, job.sha256, job.recording)) {
                duplicate = entryWith(c, job.sha256, v.runKey).value_or(0);
                state = "refused";
                verdict = "this game is already in the hall as entry " + std::to_string(duplicate);
            }
            // The recording is no longer needed in the queue: an accepted one has been copied to
            // recordings by insertEntry.
            c.run(
                "UPDATE submissions SET state = $2, verdict = $3, duplicate_of = $4, recording = NULL, "
                "lease = NULL, lease_until = NULL WHERE id = $1",
                {job.id, state, verdict, duplicate});
            c.run("SELECT pg_notify($1, $2)", {std::string(verdictChannel), std::to_string(job.id)});
            return true;
        });
        // After the commit, so that a local wait that wakes reads the verdict and not the pending
        // state.
        if (stored) wakeups_.verdict(job.id);
        return stored;
    }

private:
    // The process listens for the others' notifications from its first wait.
    void listen() {
        // Threads that arrive together make one listener. If making it throws, call_once leaves
        // the flag unset and the next wait tries again.
        std::call_once(listening_, [&] { listener_ = std::make_unique<PgListener>(where_, wakeups_); });
    }

    static std::string newLease() {
        static std::mutex mutex;
        static std::random_device device;
        // Calls on one random_device from several threads are not promised to be safe, so they
        // take turns.
        std::lock_guard lock(mutex);
        // Four numbers of eight hexadecimal digits, 32 characters, and the terminating zero.
        char text[33];
        std::snprintf(text, sizeof text, "%08x%08x%08x%08x", device(), device(), device(), device());
        return text;
    }

    static std::size_t push(std::vector<Param>& params, Param p) {
        params.push_back(std::move(p));
        // Placeholders count from 1, so the size after the push is the number of the value just
        // added.
        return params.size();
    }
    static std::string whereOf(const Filter& filter, std::vector<Param>& params) {
        std::string where = " WHERE on_board = 1";
        // Zero stands for no restriction and adds neither a condition nor a value.
        if (filter.minutes != 0) where += " AND minutes = $" + std::to_string(push(params, filter.minutes));
        if (filter.speed != 0) where += " AND speed = $" + std::to_string(push(params, filter.speed));
        return where;
    }

    static std::optional<std::int64_t> entryWith(Connection& c, const std::string& sha256, const std::string& runKey) {
        // There is no test of on_board, so an entry that was removed still counts as a duplicate
        // and its recording cannot come back. The lowest id wins when the hash and the run key
        // match different entries.
        const Result r =
            c.run("SELECT id FROM entries WHERE sha256 = $1 OR run_key = $2 ORDER BY id LIMIT 1", {sha256, runKey});
        if (r.rows() == 0) return std::nullopt;
        return r.integer(0, 0);
    }

    // False when the recording or its run is on the board already.
    static bool insertEntry(Connection& c, std::int64_t id, const std::string& name, const Verification& v,
                            const std::string& sha256, const std::string& recording) {
        // A plain insert would fail on a duplicate and abort the whole transaction; with DO
        // NOTHING it goes on, and the caller can ask entryWith for the entry in the way.
        const Result r = c.run(
            "INSERT INTO entries (id, name, score, minutes, speed, played, sha256, run_key, length, verified_by, "
            "submitted) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) ON CONFLICT DO NOTHING RETURNING id",
            {id, name, v.game.score, v.game.minutes, v.game.speed, v.played, sha256, v.runKey,
             static_cast<std::int64_t>(recording.size()), v.version, utcNow()});
        if (r.rows() == 0) return false;
        c.run("INSERT INTO recordings (entry_id, bytes) VALUES ($1, $2)", {id, Param::bytes(recording)});
        // Adds the row for the first entry of its kind and raises the counter after that; the
        // row's lock makes simultaneous additions follow one another. Callers must be in a
        // transaction, or a failure in between would leave the counters wrong.
        c.run(
            "INSERT INTO board_counts (minutes, speed, entries) VALUES ($1, $2, 1) ON CONFLICT (minutes, speed) "
            "DO UPDATE SET entries = board_counts.entries + 1",
            {v.game.minutes, v.game.speed});
        // The shift must match the one in rankByBands: each band spans 1024 scores, so 1023 counts
        // in band 0 and 1024 in band 1.
        c.run(
            "INSERT INTO board_scores (band, entries) VALUES ($1::bigint >> 10, 1) ON CONFLICT (band) "
            "DO UPDATE SET entries = board_scores.entries + 1",
            {v.game.score});
        return true;
    }

    // Two processes that open a new database at once migrate it one after
    // the other: the second finds it done.
    void migrate() {
        transaction([](Connection& c) {
            // Taken before anything is looked at and released by the server when the transaction
            // ends. Every process must use the same number, or they would not wait for each other.
            c.execute("SELECT pg_advisory_xact_lock(2026121701)");
            c.execute("CREATE TABLE IF NOT EXISTS hall_schema (version INTEGER NOT NULL)");
            Result r = c.run("SELECT version FROM hall_schema");
            if (r.rows() == 0) c.execute("INSERT INTO hall_schema VALUES (0)");
            // `r` was read before the insert, so a new database still shows no rows here and
            // starts from 0.
            const int current = r.rows() == 0 ? 0 : static_cast<int>(r.integer(0, 0));
            const int newest = static_cast<int>(migrations.size());
            if (current > newest)
                throw std::runtime_error("the hall's database is of a newer schema (" + std::to_string(current) +
                                         ") than this program knows (" + std::to_string(newest) + ")");
            // Step v leads from version v to v + 1: a database at 2 with 5 known runs steps 2, 3
            // and 4. A failing step undoes them all, since table changes roll back too. execute
            // lets a step hold several statements, which a prepared one could not.
            for (int v = current; v < newest; ++v) c.execute(migrations[static_cast<std::size_t>(v)].postgresql);
            c.run("UPDATE hall_schema SET version = $1", {newest});
            // use and transaction keep the result in a variable, so the work has to return
            // something.
            return 0;
        });
    }

    // A connection of the process's few, while `work` runs; one that failed
    // is closed, and with it the idle ones, which the same fault has most
    // likely cut too.
    template <typename Work>
    auto use(Work work) -> decltype(work(std::declval<Connection&>())) {
        // Nothing is repeated here: a statement that fails on a cut connection reaches the caller
        // as an error, and transaction adds its own second try.
        std::unique_ptr<Connection> c = acquire();
        try {
            auto result = work(*c);
            release(std::move(c));
            return result;
        } catch (...) {
            // The statement failed but the connection did not, so it goes back to the pool.
            // transaction has already rolled back by then.
            if (c->healthy()) {
                release(std::move(c));
            } else {
                // Called before the lock is taken, because it takes the same mutex itself. The
                // failed connection is not among the idle ones, so its place is given up
                // separately.
                dropIdle();
                std::lock_guard lock(mutex_);
                --open_;
                free_.notify_one();
            }
            throw;
        }
    }

    // `work` in one transaction, committed when it returns. A connection
    // that was idle may have been cut since: when even BEGIN fails on it,
    // the transaction is tried once more on a new one.
    template <typename Work>
    auto transaction(Work work) -> decltype(work(std::declval<Connection&>())) {
        for (int attempt = 0;; ++attempt) {
            bool begun = false;
            try {
                return use([&](Connection& c) {
                    c.execute("BEGIN");
                    // From here on a failure is passed on: a connection lost during COMMIT leaves
                    // it unknown whether the work was stored, and a repeat could do it twice. It
                    // also means that `work` runs at most once.
                    begun = true;
                    try {
                        auto result = work(c);
                        c.execute("COMMIT");
                        return result;
                    } catch (...) {
                        // Without this the connection would go back to the pool inside a failed
                        // transaction, and the next borrower's statements would be refused.
                        if (c.healthy()) rollback(c);
                        throw;
                    }
                });
            } catch (const StoreUnwritable&) {
                // Failing to get a connection at all also counts as not begun and earns the second
                // try.
                if (begun || attempt > 0) throw;
            }
        }
    }

    static void rollback(Connection& c) {
        // A failure here is swallowed so that the caller sees the error that caused the rollback.
        try {
            c.execute("ROLLBACK");
        } catch (const std::exception&) {
        }
    }

    std::unique_ptr<Connection> acquire() {
        std::unique_lock lock(mutex_);
        // Waits without a time limit until a connection is idle or there is room for another. A
        // thread must therefore not ask for one while it holds one.
        free_.wait(lock, [&] { return !idle_.empty() || open_ < largestPool; });
        if (!idle_.empty()) {
            std::unique_ptr<Connection> c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
        // The place is claimed before the lock is released, so others cannot exceed the limit
        // while this thread connects, which can take seconds and must not hold up the pool.
        ++open_;
        lock.unlock();
        try {
            return std::make_unique<Connection>(where_);
        } catch (...) {
            // The claimed place is given back and a waiter told, or each failed attempt would
            // shrink the pool for good.
            lock.lock();
            --open_;
            free_.notify_one();
            throw;
        }
    }
    void release(std::unique_ptr<Connection> c) {
        std::lock_guard lock(mutex_);
        // open_ stays as it is: an idle connection still takes up a place.
        idle_.push_back(std::move(c));
        free_.notify_one();
    }
    void dropIdle() {
        // Declared before the lock and so destroyed after it is released: the connections are
        // closed without holding up the other threads.
        std::vector<std::unique_ptr<Connection>> dropped;
        std::lock_guard lock(mutex_);
        open_ -= static_cast<int>(idle_.size());
        dropped.swap(idle_);
        // Several places may have come free at once, so all waiters look again.
        free_.notify_all();
    }

    // Enough for the requests and workers of one process to seldom wait,
    // few enough that many processes fit the server's hundred.
    static constexpr int largestPool = 8;

    std::string where_;
    Wakeups wakeups_;
    std::once_flag listening_;
    std::unique_ptr<PgListener> listener_;  // after the wakeups it feeds
    // Guards idle_ and open_.
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<Connection>> idle_;
    // Connections in use, idle or being made; acquire keeps it at largestPool or below.
    int open_ = 0;
};

}  // namespace

// Connects and migrates before it returns, so an unreachable database or one of a newer schema
// throws here.
std::unique_ptr<Store> openPostgresql(const std::string& where) { return std::make_unique<PgStore>(where); }

}  // namespace hall
