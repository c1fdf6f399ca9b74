// The hall's entries in SQLite: one transaction per entry, the recording
// stored with it, so that a kill at any moment leaves no half entry. The
// schema carries its version and is migrated when the store opens.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hall/verify.h"

namespace hall {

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

// Which entries a listing shows; 0 for any minutes or speed.
struct Filter {
    int minutes = 0;
    int speed = 0;
    int limit = 50;
    std::int64_t offset = 0;
};

// The store cannot be written (a full disk, a read-only file).
struct StoreUnwritable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Store {
public:
    // Opens (making it, and its folder, when missing) and migrates.
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The schema version the store holds after opening.
    int schemaVersion();

    // The entry with this recording or this run, removed ones included.
    std::optional<std::int64_t> duplicateOf(const std::string& sha256, const std::string& runKey);

    // Adds an accepted recording; its id, or the id of the entry it
    // duplicates in `duplicate`. Throws StoreUnwritable.
    std::optional<std::int64_t> add(const std::string& name, const Verification& v, const std::string& sha256,
                                    const std::string& recording, std::int64_t& duplicate);

    std::optional<Entry> entry(std::int64_t id);
    std::vector<Entry> list(const Filter& filter);
    std::int64_t count(const Filter& filter);
    std::optional<std::string> recording(std::int64_t id);
    // Takes an entry off the board, keeping why; false when there is no such
    // entry on the board.
    bool remove(std::int64_t id, const std::string& reason);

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

}  // namespace hall
