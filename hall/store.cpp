#include "hall/store.h"

#include <ctime>
#include <filesystem>

namespace hall {

namespace {

// Each step takes the schema from the version before it to its own; the
// store's version is SQLite's user_version.
const char* const migrations[] = {
    // 1: entries, their recordings, and the removals with their reasons.
    "CREATE TABLE entries ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  minutes INTEGER NOT NULL,"
    "  speed INTEGER NOT NULL,"
    "  played TEXT NOT NULL,"
    "  sha256 TEXT NOT NULL UNIQUE,"
    "  run_key TEXT NOT NULL UNIQUE,"
    "  length INTEGER NOT NULL,"
    "  verified_by TEXT NOT NULL,"
    "  submitted TEXT NOT NULL,"
    "  on_board INTEGER NOT NULL DEFAULT 1);"
    "CREATE TABLE recordings ("
    "  entry_id INTEGER PRIMARY KEY REFERENCES entries(id),"
    "  bytes BLOB NOT NULL);"
    "CREATE TABLE removals ("
    "  entry_id INTEGER PRIMARY KEY REFERENCES entries(id),"
    "  reason TEXT NOT NULL,"
    "  removed TEXT NOT NULL);"
    "CREATE INDEX entries_board ON entries(on_board, score DESC, id);"
    "CREATE INDEX entries_class ON entries(on_board, minutes, speed, score DESC, id);",
    // 2: the board filtered by minutes alone or by speed alone, ranked
    // without a sort.
    "CREATE INDEX entries_minutes ON entries(on_board, minutes, score DESC, id);"
    "CREATE INDEX entries_speed ON entries(on_board, speed, score DESC, id);",
};

// The fixed width, largest unit first, makes these texts sort in time order. gmtime_r fills a
// local struct, so threads do not share a buffer.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The order is a contract with Statement::entry(), which reads these as columns 0 to 9. Anything
// selected after them starts at column 10, as the rank does in Store::entry.
const char* const entryColumns = "id, name, score, minutes, speed, played, sha256, length, verified_by, submitted";

// On the board, ranked best first; ties go to the older entry. Two counts
// that each walk the board's index rather than one that reads every entry.
const char* const rankOf =
    "(SELECT COUNT(*) FROM entries b WHERE b.on_board = 1 AND b.score > e.score) + (SELECT COUNT(*) FROM entries b "
    "WHERE b.on_board = 1 AND b.score = e.score AND b.id < e.id) + 1";

}  // namespace

// One prepared statement, its values bound by position from 1.
class Store::Statement {
public:
    // When prepare fails, fail() throws out of the constructor and the destructor does not run.
    // Nothing leaks, since SQLite leaves the handle null on error.
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) fail("prepare");
    }
    ~Statement() { sqlite3_finalize(statement_); }
    // A copy would finalize the same handle a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Each call fills the next `?`, so the calls must follow the order of the marks in the SQL.
    Statement& bind(std::int64_t value) {
        check(sqlite3_bind_int64(statement_, ++bound_, value));
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. A temporary such as utcNow()'s result
    // is gone before step() runs, so a borrowed pointer would dangle.
    Statement& bind(const std::string& text) {
        check(sqlite3_bind_text(statement_, ++bound_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // An empty string still has a non-null data(), so it is stored as an empty blob, not as NULL,
    // which the recordings table would reject.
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
        // The low byte holds the primary code even when SQLite gives an extended one: 2067, a
        // broken UNIQUE, is 0x813, and 0x13 is 19, SQLITE_CONSTRAINT.
        if ((result & 0xff) == SQLITE_CONSTRAINT) {
            constraint = true;
            return false;
        }
        fail("step");
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
    // Read as a blob with an explicit length, so zero bytes inside survive and recordings can come
    // through here as well. NULL and empty values both give an empty string.
    std::string text(int column) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
    }
    // Expects a row selected with entryColumns. The rank stays 0 here, and the caller fills it in.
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
    // Sorts the connection's last error into two kinds: conditions that may pass (disk full,
    // locked, unreadable) become StoreUnwritable, the rest a plain runtime_error. StoreUnwritable
    // derives from runtime_error, so a handler for the latter catches both.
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

// If anything here throws, ~Store does not run, so each failing path closes the handle itself.
Store::Store(const std::string& path) {
    const std::filesystem::path file(path);
    // A bare file name has no parent path, and there is then no folder to make.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed.
        // It is null only when SQLite could not allocate it, and closing null does nothing.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open the hall's database " + path + ": " + message);
    }
    // Another process's lock is waited on for up to 5 seconds before SQLite reports it as busy.
    sqlite3_busy_timeout(db_, 5000);
    try {
        // With a write-ahead log, other processes can go on reading while one writes.
        execute("PRAGMA journal_mode = WAL");
        // FULL syncs the log at each commit, so a committed entry outlives a power cut.
        execute("PRAGMA synchronous = FULL");
        // SQLite leaves foreign keys unenforced unless each connection asks for them.
        execute("PRAGMA foreign_keys = ON");
        migrate();
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

Store::~Store() { sqlite3_close(db_); }

// Runs every statement in `sql`, which the migrations need: a Statement would prepare just the
// first. It does not take `mutex_`, so callers must be alone on the connection, as the constructor
// is.
void Store::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "failed";
        sqlite3_free(error);
        throw std::runtime_error(std::string("the hall's database: ") + message);
    }
}

int Store::schemaVersion() {
    std::lock_guard lock(mutex_);
    Statement s(db_, "PRAGMA user_version");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

// All outstanding steps share one transaction, so a failure leaves the old schema and its old
// version. BEGIN IMMEDIATE takes the write lock before the version is read. Two processes opening
// the same file therefore cannot both decide to run the same step.
void Store::migrate() {
    const int newest = static_cast<int>(std::size(migrations));
    execute("BEGIN IMMEDIATE");
    try {
        Statement version(db_, "PRAGMA user_version");
        const int current = version.step() ? static_cast<int>(version.integer(0)) : 0;
        if (current > newest)
            throw std::runtime_error("the hall's database is of a newer schema (" + std::to_string(current) +
                                     ") than this program knows (" + std::to_string(newest) + ")");
        // Index v holds the step to version v + 1. A store at version 1 with 2 the newest runs
        // migrations[1] and is marked 2; one already at 2 runs nothing.
        for (int v = current; v < newest; ++v) {
            execute(migrations[v]);
            execute(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<std::int64_t> Store::duplicateOf(const std::string& sha256, const std::string& runKey) {
    std::lock_guard lock(mutex_);
    // The hash and the run key may match two different entries; the older one is reported.
    Statement s(db_, "SELECT id FROM entries WHERE sha256 = ? OR run_key = ? ORDER BY id LIMIT 1");
    s.bind(sha256).bind(runKey);
    if (s.step()) return s.integer(0);
    return std::nullopt;
}

// The UNIQUE columns decide what is a duplicate, inside the write itself, so no other process can
// slip the same run in between a check and an insert. `duplicate` is written only when nothing was
// added.
std::optional<std::int64_t> Store::add(const std::string& name, const Verification& v, const std::string& sha256,
                                       const std::string& recording, std::int64_t& duplicate) {
    std::lock_guard lock(mutex_);
    try {
        // Kept out of the larger try: if BEGIN fails there is no transaction to roll back.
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
        // The lookup mirrors duplicateOf, which cannot be called here because `mutex_` is already
        // held. The rollback first gives up the write lock.
        if (insert.constraint) {
            Statement(db_, "ROLLBACK").step();
            Statement s(db_, "SELECT id FROM entries WHERE sha256 = ? OR run_key = ? ORDER BY id LIMIT 1");
            s.bind(sha256).bind(v.runKey);
            duplicate = s.step() ? s.integer(0) : 0;
            return std::nullopt;
        }
        // The last row id belongs to the connection, and holding `mutex_` keeps other threads from
        // changing it before this read.
        const std::int64_t id = sqlite3_last_insert_rowid(db_);
        Statement keep(db_, "INSERT INTO recordings (entry_id, bytes) VALUES (?, ?)");
        keep.bind(id).bindBlob(recording).step();
        Statement(db_, "COMMIT").step();
        // data_version does not move for this connection's own commits, so count() would not
        // notice this one by itself.
        counts_.clear();
        return id;
    } catch (const std::runtime_error& e) {
        // The result is ignored, since SQLite may already have rolled back by itself, after a full
        // disk for example.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw StoreUnwritable(e.what());
    }
}

std::optional<Entry> Store::entry(std::int64_t id) {
    std::lock_guard lock(mutex_);
    // With scores 900, 700 and 700 in order of id, the last has one entry above it and one older
    // tie, so its rank is 1 + 1 + 1 = 3.
    Statement s(
        db_, std::string("SELECT ") + entryColumns + ", " + rankOf + " FROM entries e WHERE id = ? AND on_board = 1");
    s.bind(id);
    if (!s.step()) return std::nullopt;
    Entry e = s.entry();
    e.rank = s.integer(10);
    return e;
}

namespace {
// Callers must bind minutes before speed, each under the same non-zero test, or the values land on
// the wrong marks.
std::string whereOf(const Filter& filter) {
    std::string where = " WHERE on_board = 1";
    if (filter.minutes != 0) where += " AND minutes = ?";
    if (filter.speed != 0) where += " AND speed = ?";
    return where;
}
}  // namespace

std::vector<Entry> Store::list(const Filter& filter) {
    std::lock_guard lock(mutex_);
    Statement s(db_, std::string("SELECT ") + entryColumns + " FROM entries" + whereOf(filter) +
                         " ORDER BY score DESC, id LIMIT ? OFFSET ?");
    if (filter.minutes != 0) s.bind(filter.minutes);
    if (filter.speed != 0) s.bind(filter.speed);
    s.bind(filter.limit).bind(filter.offset);
    std::vector<Entry> entries;
    while (s.step()) {
        entries.push_back(s.entry());
        // The entry is already in the vector, so the first row at offset 50 gets 50 + 1 = 51.
        // Under a filter this is the place within the filtered listing.
        entries.back().rank = filter.offset + static_cast<std::int64_t>(entries.size());
    }
    return entries;
}

// Counts are cached by minutes and speed; limit and offset do not affect them.
std::int64_t Store::count(const Filter& filter) {
    std::lock_guard lock(mutex_);
    // Another process (an operator's remove) changed the store: count again.
    Statement version(db_, "PRAGMA data_version");
    const std::int64_t seen = version.step() ? version.integer(0) : -1;
    if (seen != countsVersion_) counts_.clear();
    countsVersion_ = seen;
    const auto key = std::make_pair(filter.minutes, filter.speed);
    if (const auto known = counts_.find(key); known != counts_.end()) return known->second;
    Statement s(db_, "SELECT COUNT(*) FROM entries" + whereOf(filter));
    if (filter.minutes != 0) s.bind(filter.minutes);
    if (filter.speed != 0) s.bind(filter.speed);
    const std::int64_t n = s.step() ? s.integer(0) : 0;
    counts_[key] = n;
    return n;
}

std::optional<std::string> Store::recording(std::int64_t id) {
    std::lock_guard lock(mutex_);
    // The join hides the recording of a removed entry, though its bytes stay stored.
    Statement s(db_,
                "SELECT r.bytes FROM recordings r JOIN entries e ON e.id = r.entry_id WHERE r.entry_id = ? AND "
                "e.on_board = 1");
    s.bind(id);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

// The row is kept with on_board = 0, so its hash and run key still block the same run from being
// added again.
bool Store::remove(std::int64_t id, const std::string& reason) {
    std::lock_guard lock(mutex_);
    Statement(db_, "BEGIN IMMEDIATE").step();
    try {
        Statement off(db_, "UPDATE entries SET on_board = 0 WHERE id = ? AND on_board = 1");
        off.bind(id).step();
        // No row changed: the id is unknown or was already taken off. The rollback releases the
        // write lock.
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
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace hall
