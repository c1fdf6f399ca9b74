// The store's schema on both databases: made at its newest version, kept
// there when opened again, and a store of a newer schema than the program
// knows is refused rather than written. And the queue of submissions that
// PostgreSQL holds: taken under a lease, each verdict stored once.
//
// The PostgreSQL tests run in the cluster that tests/hall/pg_cluster.py
// starts (VARMIX_TEST_POSTGRESQL); without it they are skipped.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "hall/store.h"
#include "tests/support/tempfolder.h"

namespace {

// Runs one statement on a database of the test cluster.
void onCluster(const std::string& database, const std::string& sql) {
    const std::string where = std::string(std::getenv("VARMIX_TEST_POSTGRESQL")) + "/" + database;
    PGconn* conn = PQconnectdb(where.c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
}

// The first value of one query on a database of the test cluster.
std::string valueOnCluster(const std::string& database, const std::string& sql) {
    const std::string where = std::string(std::getenv("VARMIX_TEST_POSTGRESQL")) + "/" + database;
    PGconn* conn = PQconnectdb(where.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    std::string value;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0) value = PQgetvalue(result, 0, 0);
    EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    return value;
}

// A new database in the test cluster; its address.
std::string clusterDatabase(const std::string& name) {
    onCluster("postgres", "CREATE DATABASE " + name);
    return std::string(std::getenv("VARMIX_TEST_POSTGRESQL")) + "/" + name;
}

#define NEEDS_CLUSTER()                                   \
    if (std::getenv("VARMIX_TEST_POSTGRESQL") == nullptr) \
    GTEST_SKIP() << "no PostgreSQL cluster: run through tests/hall/pg_cluster.py"

struct Backend {
    const char* name;
    std::string (*make)();                        // the store's address
    void (*setVersion)(const std::string&, int);  // written behind the store's back
};

const Backend backends[] = {
    {"SQLite", [] { return std::string("data/hall.sqlite"); },
     [](const std::string& where, int version) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(where.c_str(), &db), SQLITE_OK);
         ASSERT_EQ(
             sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr, nullptr),
             SQLITE_OK);
         sqlite3_close(db);
     }},
    {"PostgreSQL", [] { return clusterDatabase("schema_test"); },
     [](const std::string&, int version) {
         onCluster("schema_test", "UPDATE hall_schema SET version = " + std::to_string(version));
     }},
};

TEST(Store, MigratesAtOpenAndRefusesANewerSchema) {
    for (const Backend& backend : backends) {
        SCOPED_TRACE(backend.name);
        if (std::string(backend.name) == "PostgreSQL" && std::getenv("VARMIX_TEST_POSTGRESQL") == nullptr) continue;
        TempFolder folder;
        const std::string where = backend.make();
        int newest = 0;
        {
            const auto store = hall::openStore(where);
            newest = store->schemaVersion();
            EXPECT_EQ(newest, static_cast<int>(hall::migrations.size()));
        }
        {
            const auto again = hall::openStore(where);
            EXPECT_EQ(again->schemaVersion(), newest);
        }
        backend.setVersion(where, newest + 1);
        try {
            hall::openStore(where);
            FAIL() << "a newer schema was opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("newer schema"), std::string::npos) << e.what();
        }
    }
}

hall::Verification accepted(std::int64_t score, const std::string& runKey) {
    hall::Verification v;
    v.accepted = true;
    v.verdict = "the replay matches";
    v.game = {score, 1, 15};
    v.played = "2026-12-17 10:00:00";
    v.runKey = runKey;
    v.version = "test";
    return v;
}

TEST(StorePostgresql, TakesUnderALeaseAndStoresEachVerdictOnce) {
    NEEDS_CLUSTER();
    const auto store = hall::openStore(clusterDatabase("queue_test"));
    hall::Queue& queue = *store->queue();

    const hall::Queue::Queued first = queue.enqueue("Ada", "sha-a", "bytes a");
    ASSERT_FALSE(first.duplicate || first.pending);
    EXPECT_TRUE(queue.enqueue("Eve", "sha-a", "bytes a").pending) << "the same recording waits once";
    EXPECT_EQ(queue.submission(first.id)->state, hall::Submission::State::pending);

    // Held by one worker: no other takes it until its lease runs out.
    const std::optional<hall::Job> held = queue.take(std::chrono::seconds(1));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->id, first.id);
    EXPECT_EQ(held->recording, "bytes a");
    EXPECT_FALSE(queue.take(std::chrono::seconds(1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::optional<hall::Job> again = queue.take(std::chrono::seconds(30));
    ASSERT_TRUE(again) << "a lease that ran out is taken again";
    EXPECT_FALSE(queue.finish(*held, accepted(500, "run-a"))) << "the first worker lost its lease";
    EXPECT_TRUE(queue.finish(*again, accepted(500, "run-a")));
    EXPECT_FALSE(queue.finish(*again, accepted(500, "run-a"))) << "a verdict is stored once";

    const std::optional<hall::Submission> done = queue.submission(first.id);
    ASSERT_TRUE(done && done->entry);
    EXPECT_EQ(done->state, hall::Submission::State::accepted);
    EXPECT_EQ(done->entry->id, first.id);
    EXPECT_EQ(done->entry->rank, 1);
    EXPECT_EQ(store->count({}), 1);
    EXPECT_EQ(store->recording(first.id), "bytes a");
    EXPECT_TRUE(queue.enqueue("Ada", "sha-a", "bytes a").duplicate) << "the recording is on the board";

    // The same run in other bytes: refused, naming the entry; a refusal
    // stores nothing on the board.
    const hall::Queue::Queued same = queue.enqueue("Bob", "sha-b", "bytes b");
    ASSERT_TRUE(queue.finish(*queue.take(std::chrono::seconds(30)), accepted(900, "run-a")));
    EXPECT_EQ(queue.submission(same.id)->duplicateOf, first.id);
    hall::Verification refused;
    refused.verdict = "the recording is cut short at 1.00 s";
    const hall::Queue::Queued bad = queue.enqueue("Eve", "sha-c", "bytes c");
    ASSERT_TRUE(queue.finish(*queue.take(std::chrono::seconds(30)), refused));
    EXPECT_EQ(queue.submission(bad.id)->state, hall::Submission::State::refused);
    EXPECT_EQ(queue.submission(bad.id)->verdict, refused.verdict);
    EXPECT_EQ(store->count({}), 1);

    // The board counts by minutes and speed, and a removal comes off them.
    const hall::Queue::Queued better = queue.enqueue("Cy", "sha-d", "bytes d");
    ASSERT_TRUE(queue.finish(*queue.take(std::chrono::seconds(30)), accepted(900, "run-d")));
    EXPECT_EQ(store->entry(better.id)->rank, 1);
    EXPECT_EQ(store->entry(first.id)->rank, 2);
    EXPECT_EQ(store->count({1, 15, 50, 0}), 2);
    EXPECT_EQ(store->count({2, 0, 50, 0}), 0);
    EXPECT_TRUE(store->remove(better.id, "a bot"));
    EXPECT_EQ(store->count({1, 0, 50, 0}), 1);
    EXPECT_EQ(store->entry(first.id)->rank, 1);
    EXPECT_FALSE(queue.take(std::chrono::seconds(30)));
}

// Until `count` processes listen for notifications on `database`.
void awaitListeners(const std::string& database, int count) {
    const std::string sql =
        "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'varmix-hall listener' AND datname = '" +
        database + "'";
    for (int tries = 0; tries < 600 && valueOnCluster("postgres", sql) != std::to_string(count); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(valueOnCluster("postgres", sql), std::to_string(count)) << "listeners on " << database;
}

// Two stores on one database wait as two processes do: a worker's wait for
// work ends on the other's upload, and the upload's wait for its verdict on
// the worker's verdict, each long before its own next look at the queue; and
// so again once their listening connections were cut.
TEST(StorePostgresql, WaitsEndOnTheOtherProcesssNotifications) {
    NEEDS_CLUSTER();
    using Clock = std::chrono::steady_clock;
    const std::string where = clusterDatabase("notify_test");
    const auto server = hall::openStore(where);
    const auto worker = hall::openStore(where);
    hall::Queue& uploads = *server->queue();
    hall::Queue& work = *worker->queue();
    // Each wait's own next look is this far away: only a notification
    // brings it back within half of it.
    const auto look = std::chrono::seconds(60);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "listening" : "listening again after the connections were cut");
        if (round == 1) {
            valueOnCluster("postgres",
                           "SELECT COUNT(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity WHERE "
                           "application_name = 'varmix-hall listener' AND datname = 'notify_test'");
        }
        const Clock::time_point start = Clock::now();
        std::optional<hall::Job> job;
        std::thread working([&] {
            while (!job && Clock::now() - start < look) {
                const std::uint64_t seen = work.workSeen();
                job = work.take(std::chrono::seconds(30));
                if (!job) work.awaitWork(seen, look);
            }
        });
        awaitListeners("notify_test", round == 0 ? 1 : 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the worker is most likely waiting
        const std::string n = std::to_string(round);
        const Clock::time_point queued = Clock::now();
        const hall::Queue::Queued q = uploads.enqueue("N", "sha-n" + n, "bytes " + n);
        std::optional<hall::Submission> verdict;
        std::thread answering([&] { verdict = uploads.awaitVerdict(q.id, look, look); });
        working.join();
        if (!job) {
            answering.join();
            FAIL() << "the worker was not woken";
        }
        EXPECT_EQ(job->id, q.id);
        EXPECT_LT(Clock::now() - queued, look / 2) << "woken by the upload";
        awaitListeners("notify_test", 2);
        const Clock::time_point finished = Clock::now();
        ASSERT_TRUE(work.finish(*job, accepted(100 + round, "run-n" + n)));
        answering.join();
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->state, hall::Submission::State::accepted);
        EXPECT_LT(Clock::now() - finished, look / 2) << "woken by the verdict";
    }
    // A worker's wait ends when it is told to stop.
    const Clock::time_point start = Clock::now();
    std::thread stopping([&] { work.awaitWork(work.workSeen(), look); });
    work.stopWork();
    stopping.join();
    EXPECT_LT(Clock::now() - start, look / 2) << "woken to stop";
}

// An entry's rank, counted by bands of scores and within its own, is its
// place on the board: across bands, at their edges, below zero, and in ties.
TEST(StorePostgresql, RanksEntriesAsTheBoardOrdersThem) {
    NEEDS_CLUSTER();
    const auto store = hall::openStore(clusterDatabase("rank_test"));
    hall::Queue& queue = *store->queue();
    const std::int64_t scores[] = {5000, 1023, 1024, -1, -1025, 1024, 0, 2047, -1024, 1024, 70000};
    for (const std::int64_t score : scores) {
        const std::string n = std::to_string(score) + "/" + std::to_string(store->count({}));
        queue.enqueue("P", "sha " + n, "bytes");
        ASSERT_TRUE(queue.finish(*queue.take(std::chrono::seconds(30)), accepted(score, "run " + n)));
    }
    hall::Filter all;
    all.limit = 100;
    const std::vector<hall::Entry> board = store->list(all);
    ASSERT_EQ(board.size(), std::size(scores));
    for (std::size_t place = 0; place < board.size(); ++place) {
        if (place > 0) {
            EXPECT_GE(board[place - 1].score, board[place].score);
        }
        EXPECT_EQ(store->entry(board[place].id)->rank, static_cast<std::int64_t>(place + 1))
            << "score " << board[place].score;
    }
    ASSERT_TRUE(store->remove(board[1].id, "gone"));
    EXPECT_EQ(store->entry(board[2].id)->rank, 2);
    EXPECT_EQ(store->entry(board.back().id)->rank, static_cast<std::int64_t>(board.size() - 1));
}

}  // namespace
