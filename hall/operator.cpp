// The operator's commands: backups and moderation.
#include "hall/operator.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "hall/name_claims.h"
#include "hall/name_identity.h"
#include "hall/names.h"
#include "hall/store.h"

namespace hall {

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, Closer>;

Database open(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int status = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Database held(db);
    if (status != SQLITE_OK)
        throw std::runtime_error("cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(status)));
    sqlite3_busy_timeout(db, 10000);
    return held;
}

std::string single(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot read the copy: ") + sqlite3_errmsg(db));
    std::string value;
    if (sqlite3_step(s) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return value;
}

// The whole database in one step, so the copy is the one snapshot a read
// transaction sees: SQLite in WAL mode lets the halls write on meanwhile.
void copySqlite(const std::string& database, const std::string& partial) {
    const Database from = open(database, SQLITE_OPEN_READONLY);
    const Database to = open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (backup == nullptr) throw std::runtime_error("cannot start the copy: " + std::string(sqlite3_errmsg(to.get())));
    int status = SQLITE_OK;
    for (int tries = 0; tries < 100; ++tries) {
        status = sqlite3_backup_step(backup, -1);
        if (status != SQLITE_BUSY && status != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    sqlite3_backup_finish(backup);
    if (status != SQLITE_DONE) throw std::runtime_error("the copy failed: " + std::string(sqlite3_errstr(status)));
    const std::string check = single(to.get(), "PRAGMA integrity_check");
    if (check != "ok") throw std::runtime_error("the copy is damaged: " + check);
    // One file, which a hall opens again in WAL mode.
    single(to.get(), "PRAGMA journal_mode = DELETE");
}

// `text` for the terminal: control characters (C0, DEL and, in UTF-8, C1)
// become '?', so a stored name or reason cannot drive the terminal.
std::string forTerminal(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        if (c1) ++i;
        shown += (c < 0x20 || c == 0x7f || c1) ? '?' : text[i];
    }
    return shown;
}

// The store at `database`, which must exist: an operator's typo makes no
// new empty hall.
std::unique_ptr<Store> existingStore(const std::string& database) {
    std::error_code error;
    if (!isPostgresql(database) && !std::filesystem::is_regular_file(database, error))
        throw std::runtime_error("no hall database at " + database);
    return openStore(database);
}

}  // namespace

int backupCommand(const std::string& database, const std::string& copy) {
    if (isPostgresql(database)) {
        std::fprintf(stderr,
                     "varmix-hall: a PostgreSQL hall is copied by its server's own tool: pg_dump --format=custom "
                     "--file=FILE DATABASE (pg_restore puts it back)\n");
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(database, error)) {
        std::fprintf(stderr, "varmix-hall: no hall database at %s\n", database.c_str());
        return 1;
    }
    if (std::filesystem::exists(copy, error) || error) {
        std::fprintf(stderr, "varmix-hall: %s exists: a backup is made only as a new file\n", copy.c_str());
        return 1;
    }
    // Made beside the copy under another name and renamed when whole, so
    // FILE is never a half copy.
    const std::string partial = copy + ".partial";
    std::filesystem::remove(partial, error);
    try {
        copySqlite(database, partial);
        const std::string entries = single(open(partial, SQLITE_OPEN_READONLY).get(), "SELECT COUNT(*) FROM entries");
        std::filesystem::rename(partial, copy);
        std::printf("backed up %s entries to %s\n", entries.c_str(), copy.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::filesystem::remove(partial, error);
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
}

int removedCommand(const std::string& database) {
    try {
        const std::unique_ptr<Store> store = existingStore(database);
        for (const Removal& r : store->removals())
            std::printf("%lld\t%s\t%lld\t%s\t%s\n", static_cast<long long>(r.entryId), r.removed.c_str(),
                        static_cast<long long>(r.score), forTerminal(r.name).c_str(), forTerminal(r.reason).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
}

int restoreCommand(const std::string& database, std::int64_t id) {
    try {
        const std::unique_ptr<Store> store = existingStore(database);
        if (!store->restore(id)) {
            std::fprintf(stderr, "varmix-hall: entry %lld was not taken off the board\n", static_cast<long long>(id));
            return 1;
        }
        std::printf("restored entry %lld to the board\n", static_cast<long long>(id));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
}

int nameCommand(const std::string& database, const std::string& action, const std::string& name,
                const std::string& reason) {
    const std::optional<std::string> kept = playerName(name);
    const NameIdentity identity = kept ? nameIdentity(*kept) : NameIdentity{};
    if (!kept || !identity.refusal.empty()) {
        std::fprintf(stderr, "varmix-hall: not a name a player can take: %s\n",
                     kept ? identity.refusal.c_str() : "a name is 1 to 20 printable characters");
        return 1;
    }
    const std::string shown = forTerminal(*kept);
    try {
        const std::unique_ptr<Store> store = existingStore(database);
        bool done = true;
        store->inTransaction([&](SqlSession& s) {
            if (action == "release") done = releaseNameIn(s, identity.skeleton);
            if (action == "open") done = openNameIn(s, identity.skeleton);
            if (action == "close") closeNameIn(s, {*kept, identity.skeleton, "", ""}, reason);
        });
        if (!done) {
            std::fprintf(stderr, "varmix-hall: %s is %s\n", shown.c_str(),
                         action == "open" ? "not closed" : "held by nobody");
            return 1;
        }
        if (action == "release") std::printf("released %s: its next upload takes it with a new key\n", shown.c_str());
        if (action == "open") std::printf("opened %s to uploads again\n", shown.c_str());
        if (action == "close") std::printf("closed %s: %s\n", shown.c_str(), forTerminal(reason).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
}

int namesCommand(const std::string& database) {
    try {
        const std::unique_ptr<Store> store = existingStore(database);
        std::vector<NameRecord> names;
        std::vector<std::vector<std::string>> alike;
        store->inTransaction([&](SqlSession& s) {
            names = namesIn(s);
            alike = confusableNamesIn(s);
        });
        for (const NameRecord& n : names)
            std::printf("%s\t%s\t%s%s%s\n", n.state.c_str(), n.since.c_str(), forTerminal(n.shown).c_str(),
                        n.keyed ? "" : "\t(no key)", n.reason.empty() ? "" : ("\t" + forTerminal(n.reason)).c_str());
        for (const std::vector<std::string>& group : alike) {
            std::string line = "alike";
            for (const std::string& name : group) line += "\t" + forTerminal(name);
            std::printf("%s\n", line.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
}

}  // namespace hall
