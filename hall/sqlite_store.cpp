// The hall in one SQLite file, for a hall on one machine.
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "hall/store.h"

namespace hall {

namespace {

// One connection shared by the threads of the process. The public methods hold mutex_ from start
// to end, because transactions, the last row id and the count of changes belong to the connection
// and not to a thread. The mutex is not recursive, so these methods must not call one another;
// execute() and migrate() take no lock and run only from the constructor. A removed game keeps its
// row with on_board = 0: the board's reads leave it out, but the search for duplicates still finds
// it, so it cannot be submitted again.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int schemaVersion() override;
    std::optional<std::int64_t> duplicateOf(const std::string& sha256, const std::string& runKey) override;
    std::optional<std::int64_t> add(const std::string& name, const Verification& v, const std::string& sha256,
                                    const std::string& recording, std::int64_t& duplicate) override;
    std::optional<Entry> entry(std::int64_t id) override;
    std::vector<Entry> list(const Filter& filter) override;
    std::int64_t count(const Filter& filter) override;
    std::optional<std::string> recording(std::int64_t id) override;
    bool remove(std::int64_t id, const std::string& reason) override;

private:
    class Statement;
    void execute(const char* sql);
    void migrate();

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    // Entries on the board by (minutes, speed) filter, until the next change
    // by this connection (which clears them) or another (data_version).
    std::map<std::pair<int, int>, std::int64_t> counts_;
    std::int64_t countsVersion_ = -1;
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

    // The position moves on with each call, so the calls must follow the order of the question
    // marks. Returning the statement lets them be chained.
    Statement& bind(std::int64_t value) {
        check(sqlite3_bind_int64(statement_, ++bound_, value));
        return *this;
    }
    Statement& bind(const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once. That is needed for temporaries such
        // as utcNow()'s result, which are gone by the time step() runs.
        check(sqlite3_bind_text(statement_, ++bound_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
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
        // The low byte is the primary code, and an extended one adds detail above it:
        // SQLITE_CONSTRAINT_UNIQUE, 2067, gives 2067 & 0xff = 19, SQLITE_CONSTRAINT. A broken
        // constraint is an expected answer here, from which add() recognises a duplicate, so it
        // does not throw.
        if ((result & 0xff) == SQLITE_CONSTRAINT) {
            constraint = true;
            return false;
        }
        fail("step");
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) {
        // Read as a blob with its length, so zero bytes inside are kept and recording() can use
        // this for binary data. SQLite gives a null pointer for NULL and for an empty value; both
        // become an empty string.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
    }
    // The columns are read by position, so a query must select entryColumns first and in this
    // order. The rank is not among them: entry() and list() of the store each set it in their own
    // way.
    Entry entry() {
        Entry e;
        e.id = integer(0);
        e.name = text(1);
        e.score = integer(2);
        e.minutes = static_cast<int>(integer(3));
        e.speed = static_cast<int>(integer(4));
        e.played = text(5);
        e.sha256 = text(6);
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
    // Sorts failures by whether the database's surroundings caused them, such as a full disk, a
    // lock held too long or a file that is read-only. Those become StoreUnwritable, which the
    // server answers with 503; anything else is a plain runtime_error.
    [[noreturn]] void fail(const char* what) {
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

// If anything here throws, the destructor does not run, so each failing path closes the connection
// itself.
SqliteStore::SqliteStore(const std::string& path) {
    const std::filesystem::path file(path);
    // A bare file name such as "hall.db" has no parent, and there is no folder to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually returns a connection even when opening fails, to carry the message, and
        // it must be closed all the same. It is null only when memory ran out, and closing null
        // does nothing.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open the hall's database " + path + ": " + message);
    }
    // Waits up to 5 s for a lock held by another connection, such as an operator's, before a
    // statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    try {
        // With the write-ahead log, readers in other processes go on while one writes. FULL syncs
        // the log at each commit, so an entry that was confirmed survives a power cut. Foreign
        // keys are off by default, are set per connection, and cannot be switched inside a
        // transaction, so this comes before migrate().
        execute("PRAGMA journal_mode = WAL");
        execute("PRAGMA synchronous = FULL");
        execute("PRAGMA foreign_keys = ON");
        migrate();
    } catch (...) {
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
    std::lock_guard lock(mutex_);
    Statement s(db_, "PRAGMA user_version");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

void SqliteStore::migrate() {
    const int newest = static_cast<int>(migrations.size());
    // IMMEDIATE takes the write lock before the version is read. Of two processes starting
    // together, the second waits and then reads the version the first one left, so no step is
    // applied twice.
    execute("BEGIN IMMEDIATE");
    try {
        Statement version(db_, "PRAGMA user_version");
        const int current = version.step() ? static_cast<int>(version.integer(0)) : 0;
        if (current > newest)
            throw std::runtime_error("the hall's database is of a newer schema (" + std::to_string(current) +
                                     ") than this program knows (" + std::to_string(newest) + ")");
        // migrations[v] leads from version v to v + 1. From version 1 with three migrations, [1]
        // and [2] are run and the version ends at 3; at the newest version nothing is run.
        for (int v = current; v < newest; ++v) {
            execute(migrations[v].sqlite);
            execute(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<std::int64_t> SqliteStore::duplicateOf(const std::string& sha256, const std::string& runKey) {
    std::lock_guard lock(mutex_);
    // Has no condition on on_board, so removed games count as well. The lowest id wins when the
    // hash and the run key match different entries.
    Statement s(db_, "SELECT id FROM entries WHERE sha256 = ? OR run_key = ? ORDER BY id LIMIT 1");
    s.bind(sha256).bind(runKey);
    if (s.step()) return s.integer(0);
    return std::nullopt;
}

// The entry and its recording are stored in one transaction, so neither exists without the other.
// The constraints of the table decide what is a duplicate, within the same transaction as the
// insert; a search beforehand could be overtaken by another process.
std::optional<std::int64_t> SqliteStore::add(const std::string& name, const Verification& v, const std::string& sha256,
                                             const std::string& recording, std::int64_t& duplicate) {
    std::lock_guard lock(mutex_);
    try {
        // In a try of its own: when the transaction did not start, there is nothing to roll back.
        Statement(db_, "BEGIN IMMEDIATE").step();
    } catch (const std::runtime_error& e) {
        throw StoreUnwritable(e.what());
    }
    try {
        Statement insert(db_,
                         "INSERT INTO entries (name, score, minutes, speed, played, sha256, run_key, length, "
                         "verified_by, submitted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(name)
            .bind(v.game.score)
            .bind(v.game.minutes)
            .bind(v.game.speed)
            .bind(v.played)
            .bind(sha256)
            .bind(v.runKey)
            .bind(static_cast<std::int64_t>(recording.size()))
            .bind(v.version)
            .bind(utcNow());
        insert.step();
        if (insert.constraint) {
            // The transaction is ended before the search, which only reads. duplicate becomes the
            // id of the entry in the way, or 0 if none is found.
            Statement(db_, "ROLLBACK").step();
            Statement s(db_, "SELECT id FROM entries WHERE sha256 = ? OR run_key = ? ORDER BY id LIMIT 1");
            s.bind(sha256).bind(v.runKey);
            duplicate = s.step() ? s.integer(0) : 0;
            return std::nullopt;
        }
        // Must be read before the next insert, which may change it.
        const std::int64_t id = sqlite3_last_insert_rowid(db_);
        Statement keep(db_, "INSERT INTO recordings (entry_id, bytes) VALUES (?, ?)");
        keep.bind(id).bindBlob(recording).step();
        Statement(db_, "COMMIT").step();
        // data_version does not change for commits of this same connection, so count() would not
        // notice this one.
        counts_.clear();
        return id;
    } catch (const std::runtime_error& e) {
        // Called directly with its result ignored, so that a failing rollback does not replace the
        // error that led here. Whatever runtime_error it was, the caller sees StoreUnwritable.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw StoreUnwritable(e.what());
    }
}

std::optional<Entry> SqliteStore::entry(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(
        db_, std::string("SELECT ") + entryColumns + ", " + rankOf + " FROM entries e WHERE id = ? AND on_board = 1");
    s.bind(id);
    if (!s.step()) return std::nullopt;
    Entry e = s.entry();
    // The ten columns of entryColumns are 0 to 9, so the rank selected after them is column 10.
    e.rank = s.integer(10);
    return e;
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

std::vector<Entry> SqliteStore::list(const Filter& filter) {
    std::lock_guard lock(mutex_);
    Statement s(db_, std::string("SELECT ") + entryColumns + " FROM entries" + whereOf(filter) +
                         " ORDER BY score DESC, id LIMIT ? OFFSET ?");
    if (filter.minutes != 0) s.bind(filter.minutes);
    if (filter.speed != 0) s.bind(filter.speed);
    s.bind(filter.limit).bind(filter.offset);
    std::vector<Entry> entries;
    while (s.step()) {
        entries.push_back(s.entry());
        // The place in the sorted list: with offset 50, the first row gets rank 51. It counts
        // within the filter, and equal scores get successive ranks, the lower id first.
        entries.back().rank = filter.offset + static_cast<std::int64_t>(entries.size());
    }
    return entries;
}

std::int64_t SqliteStore::count(const Filter& filter) {
    std::lock_guard lock(mutex_);
    // Another process (an operator's remove) changed the store: count again.
    Statement version(db_, "PRAGMA data_version");
    const std::int64_t seen = version.step() ? version.integer(0) : -1;
    if (seen != countsVersion_) counts_.clear();
    countsVersion_ = seen;
    // Limit and offset are left out of the key, since the total does not depend on them.
    const auto key = std::make_pair(filter.minutes, filter.speed);
    if (const auto known = counts_.find(key); known != counts_.end()) return known->second;
    Statement s(db_, "SELECT COUNT(*) FROM entries" + whereOf(filter));
    if (filter.minutes != 0) s.bind(filter.minutes);
    if (filter.speed != 0) s.bind(filter.speed);
    const std::int64_t n = s.step() ? s.integer(0) : 0;
    counts_[key] = n;
    return n;
}

std::optional<std::string> SqliteStore::recording(std::int64_t id) {
    std::lock_guard lock(mutex_);
    // The join is there for on_board: the bytes of a removed game stay in the table but are no
    // longer given out.
    Statement s(db_,
                "SELECT r.bytes FROM recordings r JOIN entries e ON e.id = r.entry_id WHERE r.entry_id = ? AND "
                "e.on_board = 1");
    s.bind(id);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

// Takes the game off the board and records the reason in one transaction, without deleting
// anything. False means there is no such entry on the board, be it an unknown id or one already
// removed.
bool SqliteStore::remove(std::int64_t id, const std::string& reason) {
    std::lock_guard lock(mutex_);
    Statement(db_, "BEGIN IMMEDIATE").step();
    try {
        Statement off(db_, "UPDATE entries SET on_board = 0 WHERE id = ? AND on_board = 1");
        off.bind(id).step();
        // Counts the rows of the last update, so it has to be asked before another statement
        // changes rows.
        if (sqlite3_changes(db_) == 0) {
            Statement(db_, "ROLLBACK").step();
            return false;
        }
        Statement why(db_, "INSERT INTO removals (entry_id, reason, removed) VALUES (?, ?, ?)");
        why.bind(id).bind(reason).bind(utcNow()).step();
        Statement(db_, "COMMIT").step();
        counts_.clear();
        return true;
    } catch (...) {
        // Also reached when the commit fails. The error passes on unchanged, after the connection
        // has been freed of the open transaction for the next caller.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

std::unique_ptr<Store> openSqlite(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace hall
