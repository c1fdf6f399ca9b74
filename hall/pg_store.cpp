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
#include <set>

#include "hall/digest.h"
#include "hall/pg_listener.h"
#include "hall/store.h"
#include "hall/submissions.h"
#include "hall/wakeups.h"

namespace hall {

namespace {

// A value for a statement: text, or bytes sent as they are.
struct Param {
    Param(std::int64_t n) : value(std::to_string(n)) {}  // NOLINT(google-explicit-constructor)
    Param(int n) : value(std::to_string(n)) {}           // NOLINT(google-explicit-constructor)
    Param(std::string text) : value(std::move(text)) {}  // NOLINT(google-explicit-constructor)
    static Param bytes(const std::string& b) {
        Param p(b);
        p.binary = true;
        return p;
    }
    static Param null() {
        Param p{std::string()};
        p.isNull = true;
        return p;
    }
    std::string value;
    bool binary = false;
    bool isNull = false;
};

class Result {
public:
    explicit Result(PGresult* result) : result_(result, PQclear) {}
    int rows() const { return PQntuples(result_.get()); }
    int columns() const { return PQnfields(result_.get()); }
    bool null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    std::string text(int row, int column) const {
        return {PQgetvalue(result_.get(), row, column),
                static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
    }
    std::int64_t integer(int row, int column) const { return std::stoll(text(row, column)); }
    std::string bytes(int row, int column) const {
        std::size_t length = 0;
        unsigned char* raw =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column)), &length);
        if (raw == nullptr) throw std::runtime_error("the hall's database: out of memory");
        std::string out(reinterpret_cast<const char*>(raw), length);
        PQfreemem(raw);
        return out;
    }
    Entry entry(int row) const {
        Entry e;
        e.id = integer(row, 0);
        e.name = text(row, 1);
        e.score = integer(row, 2);
        e.minutes = static_cast<int>(integer(row, 3));
        e.speed = static_cast<int>(integer(row, 4));
        e.played = text(row, 5);
        e.sha256 = digestHex(bytes(row, 6));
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
        conn_ = PQconnectdbParams(keys, values, 1);
        if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
            metrics().countDatabaseError();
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
        auto known = prepared_.find(sql);
        if (known == prepared_.end()) {
            const std::string name = "s" + std::to_string(prepared_.size());
            check(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
            known = prepared_.emplace(sql, name).first;
        }
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const Param& p : params) {
            values.push_back(p.isNull ? nullptr : p.value.data());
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
        Result result(raw);
        const ExecStatusType status = PQresultStatus(raw);
        if (raw != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) return result;
        metrics().countDatabaseError();
        const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
        const std::string code = state ? state : "";
        const std::string message = "the hall's database: " + firstLine(PQerrorMessage(conn_));
        // The connection is gone, the server is stopping or out of room, or
        // the transaction lost a race: another try later may succeed.
        const std::string family = code.substr(0, 2);
        if (!healthy() || code.empty() || family == "08" || family == "57" || family == "53" || family == "40")
            throw StoreUnwritable(message);
        throw std::runtime_error(message);
    }

    PGconn* conn_ = nullptr;
    std::map<std::string, std::string> prepared_;  // SQL to its name
};

// The queue's statements on one connection, their `?` numbered as the
// server takes them.
class Session final : public SqlSession {
public:
    explicit Session(Connection& c) : c_(c) {}
    bool postgresql() const override { return true; }
    std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlParam>& params) override {
        const Result r = c_.run(numbered(sql), values(params));
        std::vector<SqlRow> rows;
        for (int row = 0; row < r.rows(); ++row) {
            SqlRow& out = rows.emplace_back();
            for (int column = 0; column < r.columns(); ++column)
                out.push_back(r.null(row, column) ? std::nullopt : std::optional(r.text(row, column)));
        }
        return rows;
    }
    std::optional<std::string> bytes(const std::string& sql, const std::vector<SqlParam>& params) override {
        const Result r = c_.run(numbered(sql), values(params));
        if (r.rows() == 0 || r.null(0, 0)) return std::nullopt;
        return r.bytes(0, 0);
    }
    void notify(const char* channel, const std::string& payload) override {
        c_.run("SELECT pg_notify($1, $2)", {std::string(channel), payload});
    }

private:
    static std::string numbered(const std::string& sql) {
        std::string out;
        int n = 0;
        for (const char ch : sql) out += ch == '?' ? "$" + std::to_string(++n) : std::string(1, ch);
        return out;
    }
    static std::vector<Param> values(const std::vector<SqlParam>& params) {
        std::vector<Param> out;
        for (const SqlParam& p : params) {
            switch (p.kind) {
                case SqlParam::Kind::text: out.emplace_back(p.text); break;
                case SqlParam::Kind::integer: out.emplace_back(p.number); break;
                case SqlParam::Kind::bytes: out.push_back(Param::bytes(p.text)); break;
                case SqlParam::Kind::null: out.push_back(Param::null()); break;
            }
        }
        return out;
    }
    Connection& c_;
};

// An entry's rank on the board (best first, ties to the older entry): the
// entries of the bands above its own, then those above it in its band.
const char* const rankByBands =
    "(SELECT COALESCE(SUM(entries), 0) FROM board_scores WHERE band > e.score >> 10) + (SELECT COUNT(*) FROM "
    "entries b WHERE b.on_board = 1 AND b.score > e.score AND b.score < ((e.score >> 10) + 1) << 10) + (SELECT "
    "COUNT(*) FROM entries b WHERE b.on_board = 1 AND b.score = e.score AND b.id < e.id) + 1";

class PgStore final : public Store, public Queue {
public:
    explicit PgStore(std::string where) : where_(std::move(where)) { migrate(); }

    int schemaVersion() override {
        return static_cast<int>(use([](Connection& c) {
            const Result r = c.run("SELECT version FROM hall_schema");
            return r.rows() == 1 ? r.integer(0, 0) : 0;
        }));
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
            // After a key the index is entered at the key's score.
            std::vector<Param> params;
            std::string page = "SELECT id FROM entries" + whereOf(filter, params);
            if (filter.after) {
                const std::string score = "$" + std::to_string(push(params, filter.after->score));
                page += " AND score <= " + score + " AND (score < " + score + " OR id > $" +
                        std::to_string(push(params, filter.after->id)) + ")";
            }
            page += " ORDER BY score DESC, id LIMIT $" + std::to_string(push(params, filter.limit));
            page += " OFFSET $" + std::to_string(push(params, filter.after ? 0 : filter.offset));
            const Result r = c.run(std::string("SELECT ") + entryColumns + " FROM entries WHERE id IN (" + page +
                                       ") ORDER BY score DESC, id",
                                   params);
            const std::int64_t above = filter.after ? aheadOf(c, filter, *filter.after) : filter.offset;
            std::vector<Entry> entries;
            for (int row = 0; row < r.rows(); ++row) {
                entries.push_back(r.entry(row));
                entries.back().rank = above + row + 1;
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

    std::vector<Removal> removals() override {
        return use([&](Connection& c) {
            const Result r = c.run(
                "SELECT e.id, e.name, e.score, r.reason, r.removed FROM removals r JOIN entries e ON e.id = "
                "r.entry_id ORDER BY r.removed DESC, e.id DESC",
                {});
            std::vector<Removal> found;
            for (int i = 0; i < r.rows(); ++i)
                found.push_back({r.integer(i, 0), r.text(i, 1), r.integer(i, 2), r.text(i, 3), r.text(i, 4)});
            return found;
        });
    }

    bool restore(std::int64_t id) override {
        return transaction([&](Connection& c) {
            if (c.run("DELETE FROM removals WHERE entry_id = $1 RETURNING entry_id", {id}).rows() == 0) return false;
            const Result on = c.run(
                "UPDATE entries SET on_board = 1 WHERE id = $1 AND on_board = 0 RETURNING minutes, speed, score", {id});
            if (on.rows() == 0) return true;
            c.run(
                "INSERT INTO board_counts (minutes, speed, entries) VALUES ($1, $2, 1) ON CONFLICT (minutes, speed) "
                "DO UPDATE SET entries = board_counts.entries + 1",
                {on.integer(0, 0), on.integer(0, 1)});
            c.run(
                "INSERT INTO board_scores (band, entries) VALUES ($1::bigint >> 10, 1) ON CONFLICT (band) DO UPDATE "
                "SET entries = board_scores.entries + 1",
                {on.integer(0, 2)});
            return true;
        });
    }

    Queue& queue() override { return *this; }
    void inTransaction(const std::function<void(SqlSession&)>& work) override {
        write([&](Session& s, Woken&) {
            work(s);
            return 0;
        });
    }

    Queued enqueue(const std::string& client, const NameClaim& name, const std::string& sha256,
                   const std::string& recording) override {
        return write([&](Session& s, Woken& woken) { return enqueueIn(s, client, name, sha256, recording, woken); });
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
        return awaitVerdictOn(wakeups_, id, most, recheck, [&] { return submission(id); });
    }

    std::optional<Submission> submission(std::int64_t id) override {
        std::optional<Submission> s = use([&](Connection& c) {
            Session session(c);
            return submissionIn(session, id);
        });
        if (s && s->state == Submission::State::accepted) s->entry = entry(s->entryId);
        return s;
    }

    QueueState state() override {
        return use([&](Connection& c) {
            Session session(c);
            return queueStateIn(session);
        });
    }

    std::optional<Job> take(std::chrono::seconds lease) override {
        return write([&](Session& s, Woken& woken) { return takeIn(s, lease, woken); });
    }

    Finished finish(const Job& job, const Verification& v) override {
        return write([&](Session& s, Woken& woken) { return finishIn(s, job, v, woken); });
    }

private:
    // The process listens for the others' notifications from its first wait.
    void listen() {
        // Threads that arrive together make one listener. If making it throws, call_once leaves
        // the flag unset and the next wait tries again.
        std::call_once(listening_, [&] { listener_ = std::make_unique<PgListener>(where_, wakeups_); });
    }

    static std::size_t push(std::vector<Param>& params, Param p) {
        params.push_back(std::move(p));
        return params.size();
    }
    // The entries `filter` shows up to `key` and at it: on the whole board
    // counted by bands of scores, within a class by its own index.
    static std::int64_t aheadOf(Connection& c, const Filter& filter, const BoardKey& key) {
        if (filter.minutes == 0 && filter.speed == 0)
            return c
                .run(std::string("SELECT ") + rankByBands +
                         " - 1 FROM (SELECT $1::bigint AS score, $2::bigint AS id) AS e",
                     {key.score, key.id + 1})
                .integer(0, 0);
        std::vector<Param> params;
        const std::string where = whereOf(filter, params);
        const std::string score = "$" + std::to_string(push(params, key.score));
        const std::string id = "$" + std::to_string(push(params, key.id));
        return c
            .run("SELECT (SELECT COUNT(*) FROM entries" + where + " AND score > " + score +
                     ") + (SELECT COUNT(*) FROM entries" + where + " AND score = " + score + " AND id <= " + id + ")",
                 params)
            .integer(0, 0);
    }

    static std::string whereOf(const Filter& filter, std::vector<Param>& params) {
        std::string where = " WHERE on_board = 1";
        if (filter.minutes != 0) where += " AND minutes = $" + std::to_string(push(params, filter.minutes));
        if (filter.speed != 0) where += " AND speed = $" + std::to_string(push(params, filter.speed));
        return where;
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

    // `work` on the queue in one transaction; this process's own waits are
    // told what it did once it commits, without waiting for the notification.
    template <typename Work>
    auto write(Work work) -> decltype(work(std::declval<Session&>(), std::declval<Woken&>())) {
        Woken woken;
        auto result = transaction([&](Connection& c) {
            woken = Woken();
            Session session(c);
            return work(session, woken);
        });
        woken.tell(wakeups_);
        return result;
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

std::unique_ptr<Store> openPostgresql(const std::string& where) {
    // libpq's word on a string it cannot read quotes the part it could not,
    // which may be the password: only what comes before the quote is said.
    char* problem = nullptr;
    PQconninfoOption* options = PQconninfoParse(where.c_str(), &problem);
    if (options == nullptr) {
        std::string why = problem != nullptr ? problem : "out of memory";
        PQfreemem(problem);
        why = why.substr(0, why.find_first_of("\"\n"));
        while (!why.empty() && (why.back() == ' ' || why.back() == ':')) why.pop_back();
        throw std::runtime_error("the hall's database: libpq cannot read its connection string: " + why);
    }
    PQconninfoFree(options);
    return std::make_unique<PgStore>(where);
}

}  // namespace hall
