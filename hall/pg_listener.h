// A PostgreSQL hall's events between processes: each transaction that
// queues work or stores a verdict sends a notification on commit, and one
// connection of each process listens for them and hands them to the
// process's waits. A connection lost is made again; what it may have missed
// meanwhile ends every wait, to look at the database again.
#pragma once

#include <string>
#include <thread>

#include "hall/wakeups.h"

namespace hall {

// The channels, and what each notification carries.
inline constexpr const char* workChannel = "varmix_hall_work";         // nothing
inline constexpr const char* verdictChannel = "varmix_hall_verdicts";  // the submission's id

class PgListener {
public:
    // Listens on the database `where` (a libpq connection string) from a
    // thread of its own, until destroyed.
    PgListener(std::string where, Wakeups& wakeups);
    ~PgListener();
    PgListener(const PgListener&) = delete;
    PgListener& operator=(const PgListener&) = delete;

private:
    void run();

    std::string where_;
    Wakeups& wakeups_;
    int stop_[2] = {-1, -1};  // a pipe: a byte written stops the thread
    std::thread thread_;
};

}  // namespace hall
