// The hall in one SQLite file, for a hall on one machine.
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>

#include "hall/digest.h"
#include "hall/store.h"
#include "hall/submissions.h"

namespace hall {

namespace {

class SqliteStore final : public Store, public Queue {
public:
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int schemaVersion() override;
    std::optional<Entry> entry(std::int64_t id) override;
    std::vector<Entry> list(const Filter& filter) override;
    std::int64_t count(const Filter& filter) override;
    std::optional<std::string> recording(std::int64_t id) override;
    bool remove(std::int64_t id, const std::string& reason) override;
    std::vector<Removal> removals() override;
    bool restore(std::int64_t id) override;

    Queue& queue() override { return *this; }
    void inTransaction(const std::function<void(SqlSession&)>& work) override;
    Queued enqueue(const std::string& client, const NameClaim& name, const std::string& sha256,
                   const std::string& recording) override;
    std::optional<Submission> submission(std::int64_t id) override;
    std::optional<Job> take(std::chrono::seconds lease) override;
    Finished finish(const Job& job, const Verification& v) override;
    std::uint64_t workSeen() override { return wakeups_.workSeen(); }
    void awaitWork(std::uint64_t seen, std::chrono::milliseconds most) override {
        wakeups_.awaitWork(seen, Wakeups::Clock::now() + most);
    }
    void stopWork() override { wakeups_.stopWork(); }
    std::optional<Submission> awaitVerdict(std::int64_t id, std::chrono::milliseconds most,
                                           std::chrono::milliseconds recheck) override {
        return awaitVerdictOn(wakeups_, id, most, recheck, [&] { return submission(id); });
    }
    QueueState state() override;

private:
    class Statement;
    class Session;
    struct Reader;
    class Borrowed;
    void execute(const char* sql);
    void migrate();
    void openReaders(const std::string& path);
    Borrowed borrow();
    // Forgets what `reader` knew of the board once another connection (the
    // writer, an operator's remove) changed it.
    static void freshen(Reader& reader);
    // The entries `filter` shows at or before `key` in the board's order.
    static std::int64_t ahead(Reader& reader, const Filter& filter, const BoardKey& key);
    // `work` in one transaction that writes, under the store's lock; then
    // the waits of this process are told what it did.
    template <typename Work>
    auto write(Work work) -> decltype(work(std::declval<Session&>(), std::declval<Woken&>()));

    // The writer: one connection, synchronous=FULL, under mutex_.
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    // The board's readers, each on its own connection: in WAL mode they read
    // the last commit while the writer writes, and each other's reads wait
    // for nothing but a free connection.
    std::vector<std::unique_ptr<Reader>> readers_;
    std::vector<Reader*> idle_;
    std::mutex readersMutex_;
    std::condition_variable readerFree_;
    Wakeups wakeups_;  // the process's own: no other process takes this hall's queue
};

// One prepared statement, its values bound by position from 1.
class SqliteStore::Statement {
public:
    // A constructor that throws gets no destructor call, but nothing leaks: SQLite sets the
    // statement to null when preparing fails.
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) fail("prepare");
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(std::int64_t value) {
        check(sqlite3_bind_int64(statement_, ++bound_, value));
        return *this;
    }
    Statement& bind(const std::string& text) {
        check(sqlite3_bind_text(statement_, ++bound_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindNull() {
        check(sqlite3_bind_null(statement_, ++bound_));
        return *this;
    }
    Statement& bindBlob(const std::string& bytes) {
        check(sqlite3_bind_blob(statement_, ++bound_, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row; false at the end. A constraint broken gives
    // false with `constraint` set.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        if ((result & 0xff) == SQLITE_CONSTRAINT) {
            constraint = true;
            return false;
        }
        fail("step");
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
    bool null(int column) { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    int columns() { return sqlite3_column_count(statement_); }
    std::string text(int column) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
    }
    Entry entry() {
        Entry e;
        e.id = integer(0);
        e.name = text(1);
        e.score = integer(2);
        e.minutes = static_cast<int>(integer(3));
        e.speed = static_cast<int>(integer(4));
        e.played = text(5);
        e.sha256 = digestHex(text(6));
        e.length = integer(7);
        e.verifiedBy = text(8);
        e.submitted = text(9);
        return e;
    }
    bool constraint = false;

private:
    void check(int result) {
        if (result != SQLITE_OK) fail("bind");
    }
    [[noreturn]] void fail(const char* what) {
        metrics().countDatabaseError();
        const int code = sqlite3_errcode(db_);
        const std::string message = std::string("the hall's database: ") + what + ": " + sqlite3_errmsg(db_);
        const int primary = code & 0xff;
        if (primary == SQLITE_FULL || primary == SQLITE_READONLY || primary == SQLITE_IOERR || primary == SQLITE_BUSY ||
            primary == SQLITE_CANTOPEN || primary == SQLITE_LOCKED)
            throw StoreUnwritable(message);
        throw std::runtime_error(message);
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    int bound_ = 0;
};

// The queue's statements on this store's connection.
class SqliteStore::Session final : public SqlSession {
public:
    explicit Session(sqlite3* db) : db_(db) {}
    bool postgresql() const override { return false; }
    std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlParam>& params) override {
        Statement s(db_, sql);
        for (const SqlParam& p : params) {
            switch (p.kind) {
                case SqlParam::Kind::text: s.bind(p.text); break;
                case SqlParam::Kind::integer: s.bind(p.number); break;
                case SqlParam::Kind::bytes: s.bindBlob(p.text); break;
                case SqlParam::Kind::null: s.bindNull(); break;
            }
        }
        std::vector<SqlRow> rows;
        while (s.step()) {
            SqlRow& row = rows.emplace_back();
            for (int c = 0; c < s.columns(); ++c) row.push_back(s.null(c) ? std::nullopt : std::optional(s.text(c)));
        }
        if (s.constraint) throw std::runtime_error("the hall's database: a constraint failed: " + sql);
        return rows;
    }
    std::optional<std::string> bytes(const std::string& sql, const std::vector<SqlParam>& params) override {
        const std::vector<SqlRow> rows = run(sql, params);
        if (rows.empty()) return std::nullopt;
        return rows[0][0];
    }
    // One process takes this queue: its own waits are all there is to tell.
    void notify(const char*, const std::string&) override {}

private:
    sqlite3* db_;
};

// A reading connection, with the board's counts it has seen: entries by
// (minutes, speed) filter, until another connection commits (data_version).
struct SqliteStore::Reader {
    sqlite3* db = nullptr;
    std::map<std::pair<int, int>, std::int64_t> counts;
    // Every fenceStep-th key of a filter's list, best first: a rank is the
    // fence before it and a count of the few entries from there.
    std::map<std::pair<int, int>, std::vector<BoardKey>> fences;
    std::int64_t version = -1;
    ~Reader() { sqlite3_close(db); }
};

constexpr std::int64_t fenceStep = 256;

// A reader held for one call, given back when it ends.
class SqliteStore::Borrowed {
public:
    Borrowed(SqliteStore& store, Reader& reader) : store_(store), reader_(reader) {}
    ~Borrowed() {
        {
            const std::lock_guard hold(store_.readersMutex_);
            store_.idle_.push_back(&reader_);
        }
        store_.readerFree_.notify_one();
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    Reader* operator->() const { return &reader_; }
    Reader* get() const { return &reader_; }

private:
    SqliteStore& store_;
    Reader& reader_;
};

// As many as the front's threads that answer reads.
constexpr int readerConnections = 4;

void SqliteStore::openReaders(const std::string& path) {
    for (int n = 0; n < readerConnections; ++n) {
        auto reader = std::make_unique<Reader>();
        if (sqlite3_open_v2(path.c_str(), &reader->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open the hall's database " + path +
                                     " to read: " + (reader->db ? sqlite3_errmsg(reader->db) : "out of memory"));
        sqlite3_busy_timeout(reader->db, 5000);
        if (sqlite3_exec(reader->db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("the hall's database: cannot make a reading connection");
        idle_.push_back(reader.get());
        readers_.push_back(std::move(reader));
    }
}

SqliteStore::Borrowed SqliteStore::borrow() {
    std::unique_lock hold(readersMutex_);
    readerFree_.wait(hold, [&] { return !idle_.empty(); });
    Reader* reader = idle_.back();
    idle_.pop_back();
    return Borrowed(*this, *reader);
}

namespace {

// digest_bytes(HEX): a digest's 32 bytes from the hex it was kept in before
// (schema step 8); NULL stays NULL. SQLite before 3.41 has no unhex().
void digestBytesOf(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    try {
        const std::string bytes = digestBytes(text ? text : "");
        sqlite3_result_blob(context, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path) {
    const std::filesystem::path file(path);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open the hall's database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
        execute("PRAGMA journal_mode = WAL");
        execute("PRAGMA synchronous = FULL");
        if (sqlite3_create_function(db_, "digest_bytes", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, digestBytesOf,
                                    nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("the hall's database: ") + sqlite3_errmsg(db_));
        // A step may make a table anew, as SQLite changes a column's type:
        // the references to it are checked once the steps are done.
        migrate();
        execute("PRAGMA foreign_keys = ON");
        openReaders(path);
    } catch (...) {
        readers_.clear();
        sqlite3_close(db_);
        throw;
    }
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

void SqliteStore::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "failed";
        // SQLite allocated the message, so its own function frees it, after the copy has been
        // made.
        sqlite3_free(error);
        throw std::runtime_error(std::string("the hall's database: ") + message);
    }
}

int SqliteStore::schemaVersion() {
    const Borrowed reader = borrow();
    Statement s(reader->db, "PRAGMA user_version");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

QueueState SqliteStore::state() {
    const Borrowed reader = borrow();
    Session s(reader->db);
    return queueStateIn(s);
}

void SqliteStore::migrate() {
    const int newest = static_cast<int>(migrations.size());
    execute("BEGIN IMMEDIATE");
    try {
        // The version read and its statement done before a step drops a table.
        const int current = [&] {
            Statement version(db_, "PRAGMA user_version");
            return version.step() ? static_cast<int>(version.integer(0)) : 0;
        }();
        if (current > newest)
            throw std::runtime_error("the hall's database is of a newer schema (" + std::to_string(current) +
                                     ") than this program knows (" + std::to_string(newest) + ")");
        for (int v = current; v < newest; ++v) {
            execute(migrations[v].sqlite);
            execute(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
        }
        if (current < newest && Statement(db_, "PRAGMA foreign_key_check").step())
            throw std::runtime_error("the hall's database: a reference broken by the schema's new steps");
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// A value of 0 means no restriction. The text holds only question marks, so list() and count()
// must bind the minutes and then the speed under these same conditions, before any value of their
// own.
std::string whereOf(const Filter& filter) {
    std::string where = " WHERE on_board = 1";
    if (filter.minutes != 0) where += " AND minutes = ?";
    if (filter.speed != 0) where += " AND speed = ?";
    return where;
}

template <typename Bound>
void bindFilter(Bound& s, const Filter& filter) {
    if (filter.minutes != 0) s.bind(filter.minutes);
    if (filter.speed != 0) s.bind(filter.speed);
}

// Whether `a` comes at or before `b` on the board.
bool atOrBefore(const BoardKey& a, const BoardKey& b) {
    return a.score > b.score || (a.score == b.score && a.id <= b.id);
}

void SqliteStore::freshen(Reader& reader) {
    Statement version(reader.db, "PRAGMA data_version");
    const std::int64_t seen = version.step() ? version.integer(0) : -1;
    if (seen == reader.version) return;
    reader.counts.clear();
    reader.fences.clear();
    reader.version = seen;
}

std::int64_t SqliteStore::ahead(Reader& reader, const Filter& filter, const BoardKey& key) {
    freshen(reader);
    std::vector<BoardKey>& fences = reader.fences[{filter.minutes, filter.speed}];
    if (fences.empty()) {
        // One walk of the filter's index, again after each change.
        Statement all(reader.db, "SELECT score, id FROM entries" + whereOf(filter) + " ORDER BY score DESC, id");
        bindFilter(all, filter);
        for (std::int64_t n = 0; all.step(); ++n)
            if (n % fenceStep == 0) fences.push_back({all.integer(0), all.integer(1)});
        if (fences.empty()) fences.push_back({std::numeric_limits<std::int64_t>::min(), 0});  // none: nothing ahead
    }
    const auto after = std::partition_point(fences.begin(), fences.end(),
                                            [&](const BoardKey& fence) { return atOrBefore(fence, key); });
    if (after == fences.begin()) return 0;
    const BoardKey& fence = *(after - 1);
    const std::int64_t fenced = (after - 1 - fences.begin()) * fenceStep;
    Statement between(reader.db,
                      "SELECT COUNT(*) FROM entries" + whereOf(filter) +
                          " AND score <= ? AND score >= ? AND (score < ? OR id >= ?) AND (score > ? OR id <= ?)");
    bindFilter(between, filter);
    between.bind(fence.score).bind(key.score).bind(fence.score).bind(fence.id).bind(key.score).bind(key.id);
    return fenced + (between.step() ? between.integer(0) : 0);
}

std::optional<Entry> SqliteStore::entry(std::int64_t id) {
    const Borrowed reader = borrow();
    Statement s(reader->db, std::string("SELECT ") + entryColumns + " FROM entries WHERE id = ? AND on_board = 1");
    s.bind(id);
    if (!s.step()) return std::nullopt;
    Entry e = s.entry();
    e.rank = ahead(*reader.get(), Filter{}, {e.score, e.id});
    return e;
}

std::vector<Entry> SqliteStore::list(const Filter& filter) {
    const Borrowed reader = borrow();
    // After a key: a seek in the board's index to the score, then the few
    // entries of that score up to the key, at any depth.
    std::string sql = std::string("SELECT ") + entryColumns + " FROM entries" + whereOf(filter);
    if (filter.after) sql += " AND score <= ? AND (score < ? OR id > ?)";
    Statement s(reader->db, sql + " ORDER BY score DESC, id LIMIT ? OFFSET ?");
    bindFilter(s, filter);
    if (filter.after) s.bind(filter.after->score).bind(filter.after->score).bind(filter.after->id);
    s.bind(filter.limit).bind(filter.after ? 0 : filter.offset);
    std::vector<Entry> entries;
    while (s.step()) entries.push_back(s.entry());
    const std::int64_t above = filter.after ? ahead(*reader.get(), filter, *filter.after) : filter.offset;
    for (std::size_t n = 0; n < entries.size(); ++n) entries[n].rank = above + static_cast<std::int64_t>(n) + 1;
    return entries;
}

std::int64_t SqliteStore::count(const Filter& filter) {
    const Borrowed reader = borrow();
    freshen(*reader.get());
    const auto key = std::make_pair(filter.minutes, filter.speed);
    if (const auto known = reader->counts.find(key); known != reader->counts.end()) return known->second;
    Statement s(reader->db, "SELECT COUNT(*) FROM entries" + whereOf(filter));
    bindFilter(s, filter);
    const std::int64_t n = s.step() ? s.integer(0) : 0;
    reader->counts[key] = n;
    return n;
}

std::optional<std::string> SqliteStore::recording(std::int64_t id) {
    const Borrowed reader = borrow();
    Statement s(reader->db,
                "SELECT r.bytes FROM recordings r JOIN entries e ON e.id = r.entry_id WHERE r.entry_id = ? AND "
                "e.on_board = 1");
    s.bind(id);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

bool SqliteStore::remove(std::int64_t id, const std::string& reason) {
    std::lock_guard lock(mutex_);
    Statement(db_, "BEGIN IMMEDIATE").step();
    try {
        Statement off(db_, "UPDATE entries SET on_board = 0 WHERE id = ? AND on_board = 1");
        off.bind(id).step();
        if (sqlite3_changes(db_) == 0) {
            Statement(db_, "ROLLBACK").step();
            return false;
        }
        Statement why(db_, "INSERT INTO removals (entry_id, reason, removed) VALUES (?, ?, ?)");
        why.bind(id).bind(reason).bind(utcNow()).step();
        Statement(db_, "COMMIT").step();
        return true;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<Removal> SqliteStore::removals() {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "SELECT e.id, e.name, e.score, r.reason, r.removed FROM removals r JOIN entries e ON e.id = r.entry_id "
                "ORDER BY r.removed DESC, e.id DESC");
    std::vector<Removal> found;
    while (s.step()) found.push_back({s.integer(0), s.text(1), s.integer(2), s.text(3), s.text(4)});
    return found;
}

bool SqliteStore::restore(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement(db_, "BEGIN IMMEDIATE").step();
    try {
        Statement forget(db_, "DELETE FROM removals WHERE entry_id = ?");
        forget.bind(id).step();
        if (sqlite3_changes(db_) == 0) {
            Statement(db_, "ROLLBACK").step();
            return false;
        }
        Statement on(db_, "UPDATE entries SET on_board = 1 WHERE id = ?");
        on.bind(id).step();
        Statement(db_, "COMMIT").step();
        return true;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

template <typename Work>
auto SqliteStore::write(Work work) -> decltype(work(std::declval<Session&>(), std::declval<Woken&>())) {
    Woken woken;
    std::unique_lock lock(mutex_);
    try {
        Statement(db_, "BEGIN IMMEDIATE").step();
    } catch (const std::runtime_error& e) {
        throw StoreUnwritable(e.what());
    }
    try {
        Session session(db_);
        auto result = work(session, woken);
        Statement(db_, "COMMIT").step();
        lock.unlock();
        woken.tell(wakeups_);
        return result;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteStore::inTransaction(const std::function<void(SqlSession&)>& work) {
    write([&](Session& s, Woken&) {
        work(s);
        return 0;
    });
}

Queue::Queued SqliteStore::enqueue(const std::string& client, const NameClaim& name, const std::string& sha256,
                                   const std::string& recording) {
    return write([&](Session& s, Woken& woken) { return enqueueIn(s, client, name, sha256, recording, woken); });
}

std::optional<Submission> SqliteStore::submission(std::int64_t id) {
    std::optional<Submission> found;
    {
        std::lock_guard lock(mutex_);
        Session s(db_);
        found = submissionIn(s, id);
    }
    if (found && found->state == Submission::State::accepted) found->entry = entry(found->entryId);
    return found;
}

std::optional<Job> SqliteStore::take(std::chrono::seconds lease) {
    // An idle worker's look takes no write lock, which would hold up the
    // other processes that write the file (an operator's remove).
    {
        std::lock_guard lock(mutex_);
        if (!Statement(db_, "SELECT 1 FROM submissions WHERE state = 'pending' LIMIT 1").step()) return std::nullopt;
    }
    return write([&](Session& s, Woken& woken) { return takeIn(s, lease, woken); });
}

Queue::Finished SqliteStore::finish(const Job& job, const Verification& v) {
    return write([&](Session& s, Woken& woken) { return finishIn(s, job, v, woken); });
}

}  // namespace

std::unique_ptr<Store> openSqlite(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace hall
