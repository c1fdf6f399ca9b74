// The store's schema on both databases: made at its newest version, kept
// there when opened again, older halls migrated, and a store of a newer
// schema than the program knows is refused rather than written. And the
// queue of submissions, the same cases on both: taken under a lease, each
// verdict stored once, in turns across clients, tried again when the hall
// failed to replay, and a recording sent again answered with what became of
// it.
//
// The PostgreSQL cases run in the cluster that tests/hall/pg_cluster.py
// starts (VARMIX_TEST_POSTGRESQL); without it they are skipped.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "hall/digest.h"
#include "hall/name_identity.h"
#include "hall/player_keys.h"
#include "hall/store.h"
#include "hall/submissions.h"
#include "tests/hall/claims.h"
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

// A digest (of bytes, a run, a play) for the test's label of it.
std::string digestOf(const std::string& label) { return hall::sha256Hex(label); }

// Runs statements on an SQLite file behind the store's back.
void onFile(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The first value of one query on an SQLite file, as text.
std::string valueOnFile(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    std::string value;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db);
    if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

struct Backend {
    const char* name;
    std::string (*make)(const std::string& name);                   // a new store's address
    void (*sql)(const std::string& where, const std::string& sql);  // written behind the store's back
    bool postgresql;
    // The first value of a query, read behind the store's back.
    std::string (*value)(const std::string& where, const std::string& sql);
};

const Backend backends[] = {
    {"SQLite",
     [](const std::string& name) {
         std::filesystem::create_directories("data");
         return "data/" + name + ".sqlite";
     },
     onFile, false, valueOnFile},
    {"PostgreSQL", clusterDatabase,
     [](const std::string& where, const std::string& sql) { onCluster(where.substr(where.rfind('/') + 1), sql); }, true,
     [](const std::string& where, const std::string& sql) {
         return valueOnCluster(where.substr(where.rfind('/') + 1), sql);
     }},
};

// A digest as a literal of the database's SQL: its bytes since schema step
// 8, its hex before.
std::string digestLiteral(const Backend& backend, const std::string& label, bool asHex = false) {
    const std::string hex = digestOf(label);
    if (asHex) return "'" + hex + "'";
    return backend.postgresql ? "'\\x" + hex + "'::bytea" : "X'" + hex + "'";
}

// Runs `test` on a new store of each database there is, in a folder of its
// own.
template <typename Test>
void onEachBackend(const std::string& name, Test test) {
    for (const Backend& backend : backends) {
        SCOPED_TRACE(backend.name);
        if (backend.postgresql && std::getenv("VARMIX_TEST_POSTGRESQL") == nullptr) continue;
        TempFolder folder;
        test(backend, backend.make(name));
    }
}

TEST(Store, MigratesAtOpenAndRefusesANewerSchema) {
    onEachBackend("schema_test", [](const Backend& backend, const std::string& where) {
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
        backend.sql(where, backend.postgresql ? "UPDATE hall_schema SET version = " + std::to_string(newest + 1)
                                              : "PRAGMA user_version = " + std::to_string(newest + 1));
        try {
            hall::openStore(where);
            FAIL() << "a newer schema was opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("newer schema"), std::string::npos) << e.what();
        }
    });
}

hall::Verification accepted(std::int64_t score, const std::string& run) {
    hall::Verification v;
    v.accepted = true;
    v.verdict = "the replay matches";
    v.game = {score, 1, 15};
    v.played = "2026-12-17 10:00:00";
    v.runKey = digestOf(run);
    v.version = "test";
    return v;
}

using State = hall::Submission::State;
using Finished = hall::Queue::Finished;
constexpr auto lease30 = std::chrono::seconds(30);

// Takes the next job and stores `v` for it.
hall::Job takeAndFinish(hall::Queue& queue, const hall::Verification& v, Finished expected = Finished::stored) {
    const std::optional<hall::Job> job = queue.take(lease30);
    EXPECT_TRUE(job) << "nothing to take";
    if (!job) return {};
    EXPECT_EQ(queue.finish(*job, v), expected);
    return *job;
}

TEST(StoreQueue, TakesUnderALeaseAndStoresEachVerdictOnce) {
    onEachBackend("queue_test", [](const Backend&, const std::string& where) {
        const auto store = hall::openStore(where);
        hall::Queue& queue = store->queue();

        const hall::Queue::Queued first = queue.enqueue("10.0.0.1", as("Ada"), digestOf("sha-a"), "bytes a");
        ASSERT_TRUE(first.fresh);
        const std::int64_t id = first.submission.id;
        EXPECT_EQ(queue.submission(id)->state, State::pending);

        // Held by one worker: no other takes it until its lease runs out.
        const std::optional<hall::Job> held = queue.take(std::chrono::seconds(1));
        ASSERT_TRUE(held);
        EXPECT_EQ(held->id, id);
        EXPECT_EQ(held->recording, "bytes a");
        EXPECT_EQ(held->attempts, 1);
        EXPECT_FALSE(queue.take(std::chrono::seconds(1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        const std::optional<hall::Job> again = queue.take(lease30);
        ASSERT_TRUE(again) << "a lease that ran out is taken again";
        EXPECT_EQ(again->attempts, 2);
        EXPECT_EQ(queue.finish(*held, accepted(500, "run-a")), Finished::lost) << "the first worker lost its lease";
        EXPECT_EQ(queue.finish(*again, accepted(500, "run-a")), Finished::stored);
        EXPECT_EQ(queue.finish(*again, accepted(500, "run-a")), Finished::lost) << "a verdict is stored once";

        const std::optional<hall::Submission> done = queue.submission(id);
        ASSERT_TRUE(done && done->entry);
        EXPECT_EQ(done->state, State::accepted);
        EXPECT_EQ(done->entry->id, done->entryId);
        EXPECT_EQ(done->entry->rank, 1);
        EXPECT_EQ(store->count({}), 1);
        EXPECT_EQ(store->recording(done->entryId), "bytes a");

        // A refusal stores nothing on the board.
        hall::Verification refused;
        refused.verdict = "the recording is cut short at 1.00 s";
        const hall::Queue::Queued bad = queue.enqueue("10.0.0.1", as("Eve"), digestOf("sha-c"), "bytes c");
        takeAndFinish(queue, refused);
        EXPECT_EQ(queue.submission(bad.submission.id)->state, State::refused);
        EXPECT_EQ(queue.submission(bad.submission.id)->verdict, refused.verdict);
        EXPECT_EQ(store->count({}), 1);

        // The board counts by minutes and speed, and a removal comes off them.
        const hall::Queue::Queued better = queue.enqueue("10.0.0.1", as("Cy"), digestOf("sha-d"), "bytes d");
        takeAndFinish(queue, accepted(900, "run-d"));
        const std::int64_t betterEntry = queue.submission(better.submission.id)->entryId;
        EXPECT_EQ(store->entry(betterEntry)->rank, 1);
        EXPECT_EQ(store->entry(done->entryId)->rank, 2);
        EXPECT_EQ(store->count({1, 15, 50, 0, {}}), 2);
        EXPECT_EQ(store->count({2, 0, 50, 0, {}}), 0);
        EXPECT_TRUE(store->remove(betterEntry, "a bot"));
        EXPECT_EQ(store->count({1, 0, 50, 0, {}}), 1);
        EXPECT_EQ(store->entry(done->entryId)->rank, 1);
        EXPECT_FALSE(queue.take(lease30));
    });
}

// One client's uploads queued in bulk delay another's by at most one
// replay: each client's next upload takes its turn with the others'.
TEST(StoreQueue, TakesTurnsAcrossClients) {
    onEachBackend("turns_test", [](const Backend&, const std::string& where) {
        const auto store = hall::openStore(where);
        hall::Queue& queue = store->queue();
        std::map<std::int64_t, std::string> sender;
        const auto send = [&](const std::string& client, int n) {
            const std::string key = client + std::to_string(n);
            sender[queue.enqueue(client, as("P"), digestOf("sha " + key), "bytes " + key).submission.id] = key;
        };
        for (int n = 1; n <= 30; ++n) send("A", n);
        send("2001:db8::/64", 1);
        // Taken and verified, one after another.
        const auto next = [&] {
            const std::optional<hall::Job> job = queue.take(lease30);
            if (!job) return std::string("nothing");
            EXPECT_EQ(queue.finish(*job, accepted(1, "run " + sender[job->id])), Finished::stored);
            return sender[job->id];
        };
        EXPECT_EQ(next(), "A1");
        EXPECT_EQ(next(), "2001:db8::/641") << "the second client's one upload is taken second";
        EXPECT_EQ(next(), "A2");
        // A client that comes while A3 is being replayed goes next, and its
        // second upload after A's next.
        const std::optional<hall::Job> a3 = queue.take(lease30);
        ASSERT_TRUE(a3);
        EXPECT_EQ(sender[a3->id], "A3");
        send("C", 1);
        send("C", 2);
        EXPECT_EQ(next(), "C1");
        EXPECT_EQ(next(), "A4");
        EXPECT_EQ(next(), "C2");
        for (int n = 5; n <= 30; ++n) EXPECT_EQ(next(), "A" + std::to_string(n));
        EXPECT_EQ(queue.finish(*a3, accepted(1, "run A3")), Finished::stored);
        EXPECT_EQ(next(), "nothing");
    });
}

// A replay the hall failed to finish (killed or stopped from outside) is no
// verdict on the recording: tried again, mostAttempts times in all, then
// refused as the hall's failure; the same bytes sent again are queued anew.
TEST(StoreQueue, TriesAgainWhenTheHallFailsToReplay) {
    onEachBackend("fault_test", [](const Backend&, const std::string& where) {
        const auto store = hall::openStore(where);
        hall::Queue& queue = store->queue();
        hall::Verification killed;
        killed.verdict = "the replay was killed by signal 9";
        killed.hallFault = true;

        // Failed twice, then verified.
        const std::int64_t saved = queue.enqueue("A", as("Ada"), digestOf("sha-s"), "bytes s").submission.id;
        takeAndFinish(queue, killed, Finished::again);
        EXPECT_EQ(queue.submission(saved)->state, State::pending);
        takeAndFinish(queue, killed, Finished::again);
        const hall::Job third = takeAndFinish(queue, accepted(10, "run-s"));
        EXPECT_EQ(third.attempts, hall::mostAttempts);
        EXPECT_EQ(queue.submission(saved)->state, State::accepted);

        // Failed every time: refused, not blamed on the recording.
        const std::int64_t lost = queue.enqueue("A", as("Bob"), digestOf("sha-l"), "bytes l").submission.id;
        for (int attempt = 1; attempt < hall::mostAttempts; ++attempt) takeAndFinish(queue, killed, Finished::again);
        takeAndFinish(queue, killed);
        const std::optional<hall::Submission> refused = queue.submission(lost);
        EXPECT_EQ(refused->state, State::refused);
        EXPECT_TRUE(refused->hallFault);
        EXPECT_EQ(refused->verdict, hall::cannotVerify);
        EXPECT_FALSE(queue.take(lease30)) << "not tried a fourth time";

        const hall::Queue::Queued resent = queue.enqueue("A", as("Bob"), digestOf("sha-l"), "bytes l");
        EXPECT_TRUE(resent.fresh) << "sent again after the hall's failure: queued anew";
        EXPECT_NE(resent.submission.id, lost);
        takeAndFinish(queue, accepted(20, "run-l"));
        EXPECT_EQ(queue.submission(resent.submission.id)->state, State::accepted);
    });
}

// A recording sent again is answered with what became of it: its
// submission, waiting or refused; its entry, for its own player; a copy,
// naming the entry, for anyone else, and saying why when it was removed.
TEST(StoreQueue, AnswersARecordingSentAgainWithItsSubmission) {
    onEachBackend("repeat_test", [](const Backend&, const std::string& where) {
        const auto store = hall::openStore(where);
        hall::Queue& queue = store->queue();
        const std::int64_t waiting = queue.enqueue("A", as("Ada"), digestOf("sha-w"), "bytes w").submission.id;
        const std::int64_t board = queue.enqueue("A", as("Ada"), digestOf("sha-b"), "bytes b").submission.id;
        const std::int64_t bad = queue.enqueue("A", as("Ada"), digestOf("sha-x"), "bytes x").submission.id;
        const std::int64_t gone = queue.enqueue("A", as("Ada"), digestOf("sha-g"), "bytes g").submission.id;
        const std::int64_t sameRun = queue.enqueue("A", as("Bob"), digestOf("sha-r"), "bytes r").submission.id;
        hall::Verification refused;
        refused.verdict = "the replay differs from the recording at 9.04 s";
        const auto finishFor = [&](std::int64_t id, const hall::Verification& v) {
            // Each job in its turn until this one's.
            for (std::optional<hall::Job> job = queue.take(lease30); job; job = queue.take(lease30)) {
                if (job->id == id) {
                    EXPECT_EQ(queue.finish(*job, v), Finished::stored);
                    return;
                }
                ASSERT_EQ(queue.finish(*job, accepted(1, "run-other-" + std::to_string(job->id))), Finished::stored);
            }
            FAIL() << "submission " << id << " was not taken";
        };
        // `waiting` is taken and held; the others get their verdicts.
        const std::optional<hall::Job> held = queue.take(lease30);
        ASSERT_TRUE(held && held->id == waiting);
        finishFor(board, accepted(700, "run-b"));
        finishFor(bad, refused);
        finishFor(gone, accepted(800, "run-g"));
        finishFor(sameRun, accepted(700, "run-b"));
        const std::int64_t boardEntry = queue.submission(board)->entryId;
        const std::int64_t goneEntry = queue.submission(gone)->entryId;
        ASSERT_TRUE(store->remove(goneEntry, "played by a bot"));

        struct Case {
            const char* what;
            const char* name;
            const char* sha;
            std::int64_t submission;  // answered with this one, or 0
            State state;
            std::int64_t entry;        // accepted: its entry
            std::int64_t duplicateOf;  // a copy of this entry
            const char* removal;       // and why it was removed, or nullptr
            bool otherName;
        };
        const Case cases[] = {
            {"waiting, same name", "Ada", "sha-w", waiting, State::pending, 0, 0, nullptr, false},
            {"waiting, another name", "Eve", "sha-w", waiting, State::pending, 0, 0, nullptr, true},
            {"accepted, same name", "Ada", "sha-b", board, State::accepted, boardEntry, 0, nullptr, false},
            {"accepted, another name", "Eve", "sha-b", 0, State::refused, 0, boardEntry, nullptr, false},
            {"refused by its replay", "Ada", "sha-x", bad, State::refused, 0, 0, nullptr, false},
            {"refused, another name", "Eve", "sha-x", bad, State::refused, 0, 0, nullptr, false},
            {"removed, same name", "Ada", "sha-g", 0, State::refused, 0, goneEntry, "played by a bot", false},
            {"removed, another name", "Eve", "sha-g", 0, State::refused, 0, goneEntry, "played by a bot", false},
            {"the same run in other bytes", "Bob", "sha-r", sameRun, State::refused, 0, boardEntry, nullptr, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const hall::Queue::Queued q = queue.enqueue("C", as(c.name), digestOf(c.sha), "bytes");
            EXPECT_FALSE(q.fresh);
            EXPECT_EQ(q.otherName, c.otherName);
            EXPECT_EQ(q.submission.id, c.submission);
            EXPECT_EQ(q.submission.state, c.state);
            EXPECT_EQ(q.submission.entryId, c.entry);
            EXPECT_EQ(q.submission.duplicateOf, c.duplicateOf);
            EXPECT_EQ(q.submission.removal, c.removal ? std::optional<std::string>(c.removal) : std::nullopt);
        }
        EXPECT_EQ(queue.submission(bad)->verdict, refused.verdict);
        EXPECT_EQ(store->count({}), 1) << "nothing stored by the repeats";
        // A new upload is still queued while another is held.
        EXPECT_TRUE(queue.enqueue("C", as("Cy"), digestOf("sha-new"), "bytes").fresh);
    });
}

// Entries put in by other means than uploads (a restore, an import, with
// ids of their own) take no id that a later upload's entry needs.
TEST(StoreQueue, EntriesPutInDirectlyDoNotCollideWithUploads) {
    onEachBackend("import_test", [](const Backend& backend, const std::string& where) {
        const auto store = hall::openStore(where);
        hall::Queue& queue = store->queue();
        const char* const rows[] = {"1", "2", "3"};
        for (const char* id : rows)
            backend.sql(where, std::string("INSERT INTO entries (id, name, score, minutes, speed, played, sha256, "
                                           "run_key, length, verified_by, submitted) VALUES (") +
                                   id + ", 'Old', 5, 1, 15, '2026-01-01 10:00:00', " +
                                   digestLiteral(backend, std::string("old-sha-") + id) + ", " +
                                   digestLiteral(backend, std::string("old-run-") + id) +
                                   ", 1, 'old', '2026-01-01 10:00:00')");
        for (int n = 0; n < 2; ++n) {
            const std::string key = std::to_string(n);
            const std::int64_t id = queue.enqueue("A", as("New"), digestOf("new-sha-" + key), "bytes").submission.id;
            takeAndFinish(queue, accepted(100 + n, "new-run-" + key));
            const std::optional<hall::Submission> s = queue.submission(id);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->state, State::accepted) << s->verdict;
            ASSERT_TRUE(s->entry);
            EXPECT_GT(s->entryId, 3);
            EXPECT_EQ(s->entry->name, "New");
        }
        EXPECT_EQ(store->entry(1)->name, "Old");
    });
}

// One game is one entry: an upload whose replay plays a game already on the
// board (or taken off it) is that entry again, whatever its bytes and run.
TEST(StoreQueue, OneGameIsOneEntry) {
    onEachBackend("play_test", [](const Backend&, const std::string& where) {
        const auto store = hall::openStore(where);
        hall::Queue& queue = store->queue();
        const auto upload = [&](const std::string& name, const std::string& sha, const std::string& run,
                                const std::string& play) {
            const std::int64_t id = queue.enqueue("10.0.0.1", as(name), digestOf(sha), "bytes " + sha).submission.id;
            hall::Verification v = accepted(700, run);
            v.play = play.empty() ? "" : digestOf(play);
            takeAndFinish(queue, v);
            return *queue.submission(id);
        };
        const hall::Submission first = upload("Ada", "sha-1", "run-1", "play-1");
        ASSERT_EQ(first.state, State::accepted);
        const hall::Submission copy = upload("Eve", "sha-2", "run-2", "play-1");
        EXPECT_EQ(copy.state, State::refused);
        EXPECT_EQ(copy.duplicateOf, first.entryId);
        EXPECT_NE(copy.verdict.find("already in the hall as entry " + std::to_string(first.entryId)), std::string::npos)
            << copy.verdict;
        const hall::Submission other = upload("Bob", "sha-3", "run-3", "play-2");
        EXPECT_EQ(other.state, State::accepted) << "another game of the same options and score";
        // Entries without a play (from before it was kept) hold none.
        EXPECT_EQ(upload("Cy", "sha-4", "run-4", "").state, State::accepted);
        EXPECT_EQ(upload("Di", "sha-5", "run-5", "").state, State::accepted);

        ASSERT_TRUE(store->remove(first.entryId, "a bot played it"));
        const hall::Submission late = upload("Eve", "sha-6", "run-6", "play-1");
        EXPECT_EQ(late.duplicateOf, first.entryId) << "a removed game stays taken";
        EXPECT_EQ(late.removal.value_or(""), "a bot played it");
        EXPECT_EQ(store->count({}), 3);
    });
}

// A store of schema `before` holding `rows` (PostgreSQL's sequences then
// set by `sequences`), opened by the program and so migrated to the newest.
std::unique_ptr<hall::Store> openMigrated(const Backend& backend, const std::string& where, int before,
                                          const std::string& rows, const std::string& sequences) {
    std::string sql;
    for (int v = 0; v < before; ++v)
        sql += std::string(backend.postgresql ? hall::migrations[v].postgresql : hall::migrations[v].sqlite) + ";";
    sql += rows;
    if (backend.postgresql)
        sql += "CREATE TABLE hall_schema (version INTEGER NOT NULL);INSERT INTO hall_schema VALUES (" +
               std::to_string(before) + ");" + sequences;
    else
        sql += "PRAGMA user_version = " + std::to_string(before) + ";";
    backend.sql(where, sql);
    auto store = hall::openStore(where);
    EXPECT_EQ(store->schemaVersion(), static_cast<int>(hall::migrations.size()));
    return store;
}

// A hall made before the one queue for both databases (schema 4), with an
// entry, a verdict and an upload still waiting, is migrated through every
// step since: the waiting upload is taken, the entry's recording sent again
// is a copy, and new uploads go on.
TEST(StoreQueue, MigratesAHallOfAnEarlierSchema) {
    onEachBackend("migrate_test", [](const Backend& backend, const std::string& where) {
        std::string rows =
            "INSERT INTO entries (id, name, score, minutes, speed, played, sha256, run_key, length, verified_by, "
            "submitted) VALUES (7, 'Ada', 5, 1, 15, '2026-01-01 10:00:00', " +
            digestLiteral(backend, "sha-7", true) + ", " + digestLiteral(backend, "run-7", true) +
            ", 1, 'old', '2026-01-01 10:00:00');"
            // Fullwidth, beside it, as halls stored names before they were compared.
            "INSERT INTO entries (id, name, score, minutes, speed, played, sha256, run_key, length, verified_by, "
            "submitted) VALUES (6, '\xef\xbc\xa1\xef\xbc\xa4\xef\xbc\xa1', 4, 1, 15, '2026-01-01 10:00:00', " +
            digestLiteral(backend, "sha-6", true) + ", " + digestLiteral(backend, "run-6", true) +
            ", 1, 'old', '2026-01-01 10:00:00');";
        if (backend.postgresql)
            rows +=
                "INSERT INTO submissions (id, name, sha256, state, verdict, attempts, submitted) VALUES (7, 'Ada', " +
                digestLiteral(backend, "sha-7", true) +
                ", 'accepted', 'the replay matches', 1, '2026-01-01 10:00:00');"
                "INSERT INTO submissions (id, name, sha256, recording, lease_until, attempts, submitted) VALUES "
                "(8, 'Bob', " +
                digestLiteral(backend, "sha-8", true) +
                ", 'bytes 8', now() - interval '1 minute', 1, '2026-01-01 10:00:00');";
        const auto store =
            openMigrated(backend, where, 4, rows, "SELECT setval(pg_get_serial_sequence('submissions', 'id'), 8);");
        hall::Queue& queue = store->queue();
        const hall::Queue::Queued copy = queue.enqueue("B", as("Eve"), digestOf("sha-7"), "bytes 7");
        EXPECT_EQ(copy.submission.duplicateOf, 7);
        const hall::Queue::Queued own = queue.enqueue("A", as("Ada"), digestOf("sha-7"), "bytes 7");
        EXPECT_EQ(own.submission.state, State::accepted) << "the entry's own player";
        EXPECT_EQ(own.submission.entryId, 7);
        if (backend.postgresql) {
            EXPECT_EQ(own.submission.id, 7);
            const hall::Job job = takeAndFinish(queue, accepted(9, "run-8"));
            EXPECT_EQ(job.id, 8) << "the upload that was waiting";
            EXPECT_EQ(job.recording, "bytes 8");
            EXPECT_EQ(job.attempts, 2);
        }
        const std::int64_t id = queue.enqueue("A", as("Cy"), digestOf("sha-new"), "bytes").submission.id;
        takeAndFinish(queue, accepted(9, "run-new"));
        const std::optional<hall::Submission> s = queue.submission(id);
        ASSERT_TRUE(s && s->entry);
        EXPECT_GT(s->entryId, 7);

        // The names stored before belong to nobody, and those that read
        // alike are listed for the operator.
        std::vector<std::vector<std::string>> alike;
        std::vector<hall::NameRecord> names;
        store->inTransaction([&](hall::SqlSession& session) {
            alike = hall::confusableNamesIn(session);
            names = hall::namesIn(session);
        });
        EXPECT_EQ(alike, (std::vector<std::vector<std::string>>{{"Ada", "\xef\xbc\xa1\xef\xbc\xa4\xef\xbc\xa1"}}));
        ASSERT_EQ(names.size(), 1u) << "only the new upload's name is held";
        EXPECT_EQ(names[0].shown, "Cy");
        const hall::Queue::Queued first =
            queue.enqueue("A", hall::claimOf("ada", std::nullopt, "k"), digestOf("sha-9"), "9");
        EXPECT_EQ(first.name.standing, hall::NameStanding::reserves) << "the first upload takes an old name";
    });
}

// A hall of the schema before the digests were kept as bytes, with an entry
// given its play, one without, an accepted upload, one refused by its replay
// and one waiting: each digest is found again as it was, shown as the same
// hex; the accepted upload's row keeps only its entry; ids go on.
TEST(StoreQueue, MigratesTheDigestsToTheirBytes) {
    onEachBackend("digest_test", [](const Backend& backend, const std::string& where) {
        const auto hex = [&](const std::string& label) { return digestLiteral(backend, label, true); };
        std::string rows =
            "INSERT INTO entries (id, name, score, minutes, speed, played, sha256, run_key, length, verified_by, "
            "submitted, play, play_seen) VALUES (7, 'Ada', 500, 1, 15, '2026-01-01 10:00:00', " +
            hex("sha-7") + ", " + hex("run-7") + ", 1, 'old', '2026-01-01 10:00:00', " + hex("play-7") + ", " +
            hex("play-7") + "), (9, 'Bob', 400, 1, 15, '2026-01-01 10:00:00', " + hex("sha-9") + ", " + hex("run-9") +
            ", 1, 'old', '2026-01-01 10:00:00', NULL, NULL);";
        rows +=
            "INSERT INTO submissions (id, name, sha256, state, verdict, submitted, client, turn, entry_id) VALUES "
            "(20, 'Ada', " +
            hex("sha-7") +
            ", 'accepted', '', '2026-01-01 10:00:00', '10.0.0.1', 1, 7), "
            "(21, 'Cy', " +
            hex("sha-x") +
            ", 'refused', 'the replay differs', '2026-01-01 10:00:00', "
            "'10.0.0.2', 2, NULL);"
            "INSERT INTO submissions (id, name, sha256, recording, submitted, client, turn) VALUES (22, 'Di', " +
            hex("sha-w") + ", 'bytes w', '2026-01-01 10:00:00', '10.0.0.3', 3);";
        const auto store = openMigrated(backend, where, 7, rows,
                                        "SELECT setval(pg_get_serial_sequence('submissions', 'id'), 22);"
                                        "SELECT setval(pg_get_serial_sequence('entries', 'id'), 9);");
        const std::string length = backend.postgresql ? "octet_length" : "length";
        EXPECT_EQ(backend.value(where, "SELECT MIN(" + length + "(sha256)) || ' ' || MAX(" + length +
                                           "(run_key)) || ' ' || MAX(" + length + "(play)) FROM entries"),
                  "32 32 32");
        EXPECT_EQ(backend.value(where, "SELECT name || '/' || client || '/' || COALESCE(" + length +
                                           "(sha256), 0) FROM submissions WHERE id = 20"),
                  "//0")
            << "the accepted upload keeps only its entry";
        EXPECT_EQ(backend.value(where,
                                "SELECT COUNT(*) FROM submissions WHERE id = 20 AND turn IS NULL AND submitted IS "
                                "NULL AND duplicate_of IS NULL AND verdict = ''"),
                  "1");
        EXPECT_EQ(backend.value(where, "SELECT COUNT(*) FROM entries WHERE play_seen IS NOT NULL"), "0")
            << "the entry that holds its play keeps it once";
        ASSERT_TRUE(store->entry(7));
        EXPECT_EQ(store->entry(7)->sha256, digestOf("sha-7"));
        EXPECT_EQ(store->entry(9)->sha256, digestOf("sha-9"));

        hall::Queue& queue = store->queue();
        const hall::Queue::Queued own = queue.enqueue("A", as("Ada"), digestOf("sha-7"), "bytes 7");
        EXPECT_EQ(own.submission.state, State::accepted);
        EXPECT_EQ(own.submission.id, 20);
        EXPECT_EQ(own.submission.entryId, 7);
        EXPECT_EQ(queue.enqueue("B", as("Eve"), digestOf("sha-9"), "bytes 9").submission.duplicateOf, 9);
        const hall::Queue::Queued refused = queue.enqueue("B", as("Cy"), digestOf("sha-x"), "bytes x");
        EXPECT_EQ(refused.submission.id, 21) << "refused by its replay, answered with that refusal";
        EXPECT_EQ(refused.submission.state, State::refused);

        const hall::Job waiting = takeAndFinish(queue, [] {
            hall::Verification v = accepted(300, "run-w");
            v.play = digestOf("play-7");
            return v;
        }());
        EXPECT_EQ(waiting.id, 22);
        EXPECT_EQ(waiting.sha256, digestOf("sha-w"));
        EXPECT_EQ(queue.submission(22)->duplicateOf, 7) << "the play kept before is found";
        EXPECT_EQ(queue.enqueue("B", as("Bob"), digestOf("sha-9"), "bytes 9").submission.entryId, 9);

        const hall::Queue::Queued fresh = queue.enqueue("A", as("Fay"), digestOf("sha-new"), "bytes");
        EXPECT_GT(fresh.submission.id, 22);
        takeAndFinish(queue, accepted(9, "run-9"));
        EXPECT_EQ(queue.submission(fresh.submission.id)->duplicateOf, 9) << "the run kept before is found";
        queue.enqueue("A", as("Gus"), digestOf("sha-newer"), "bytes");
        takeAndFinish(queue, accepted(9, "run-new"));
        const std::vector<hall::Entry> board = store->list(hall::Filter{});
        ASSERT_EQ(board.size(), 3U);
        EXPECT_GT(board[2].id, 9);
    });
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
    hall::Queue& uploads = server->queue();
    hall::Queue& work = worker->queue();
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
        const std::int64_t id = uploads.enqueue("10.0.0.1", as("N"), digestOf("sha-n" + n), "bytes " + n).submission.id;
        std::optional<hall::Submission> verdict;
        std::thread answering([&] { verdict = uploads.awaitVerdict(id, look, look); });
        working.join();
        if (!job) {
            answering.join();
            FAIL() << "the worker was not woken";
        }
        EXPECT_EQ(job->id, id);
        EXPECT_LT(Clock::now() - queued, look / 2) << "woken by the upload";
        awaitListeners("notify_test", 2);
        const Clock::time_point finished = Clock::now();
        ASSERT_EQ(work.finish(*job, accepted(100 + round, "run-n" + n)), hall::Queue::Finished::stored);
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
TEST(StoreQueue, RanksEntriesAsTheBoardOrdersThem) {
    onEachBackend("rank_test", [](const Backend&, const std::string& where) {
        const auto store = hall::openStore(where);
        hall::Queue& queue = store->queue();
        const std::int64_t scores[] = {5000, 1023, 1024, -1, -1025, 1024, 0, 2047, -1024, 1024, 70000};
        for (std::size_t n = 0; n < std::size(scores); ++n) {
            const std::string key = std::to_string(n);
            queue.enqueue("A", as("P"), digestOf("sha " + key), "bytes");
            takeAndFinish(queue, accepted(scores[n], "run " + key));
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
    });
}

}  // namespace

// A page after a key continues the board where the last page ended, with
// the same entries and ranks as the list read whole: through ties, below
// zero, within a class, and after a key whose entry has left the board.
TEST(StoreQueue, PagesAfterAKeyAsTheWholeListReads) {
    onEachBackend("after_test", [](const Backend&, const std::string& where) {
        const auto store = hall::openStore(where);
        hall::Queue& queue = store->queue();
        const std::int64_t scores[] = {5000, 1024, 1024, -1, 1024, 0, 2047, -1024, 1024, 70000, 0, 5000, -1};
        for (std::size_t n = 0; n < std::size(scores); ++n) {
            const std::string key = std::to_string(n);
            queue.enqueue("A", as("P"), digestOf("sha " + key), "bytes");
            hall::Verification v = accepted(scores[n], "run " + key);
            v.game.minutes = n % 2 == 0 ? 1 : 2;
            takeAndFinish(queue, v);
        }
        const auto walk = [&](hall::Filter filter, int limit) {
            filter.limit = limit;
            std::vector<hall::Entry> all;
            for (;;) {
                const std::vector<hall::Entry> page = store->list(filter);
                all.insert(all.end(), page.begin(), page.end());
                if (static_cast<int>(page.size()) < limit || all.size() > 100) return all;
                filter.after = hall::BoardKey{page.back().score, page.back().id};
            }
        };
        struct Case {
            int minutes;
            int limit;
        };
        for (const Case c : {Case{0, 1}, Case{0, 2}, Case{0, 5}, Case{1, 2}, Case{2, 3}}) {
            SCOPED_TRACE("minutes " + std::to_string(c.minutes) + ", limit " + std::to_string(c.limit));
            hall::Filter filter;
            filter.minutes = c.minutes;
            filter.limit = 100;
            const std::vector<hall::Entry> whole = store->list(filter);
            const std::vector<hall::Entry> paged = walk(filter, c.limit);
            ASSERT_EQ(paged.size(), whole.size());
            for (std::size_t n = 0; n < whole.size(); ++n) {
                EXPECT_EQ(paged[n].id, whole[n].id) << "place " << n;
                EXPECT_EQ(paged[n].rank, static_cast<std::int64_t>(n + 1)) << "place " << n;
            }
        }
        // An entry taken off the board between two pages: the next page
        // still begins after it.
        hall::Filter all;
        all.limit = 100;
        const std::vector<hall::Entry> before = store->list(all);
        ASSERT_TRUE(store->remove(before[4].id, "gone"));
        hall::Filter next;
        next.limit = 3;
        next.after = hall::BoardKey{before[4].score, before[4].id};
        const std::vector<hall::Entry> page = store->list(next);
        ASSERT_EQ(page.size(), 3u);
        EXPECT_EQ(page[0].id, before[5].id);
        EXPECT_EQ(page[0].rank, 5) << "one fewer above it now";
        next.after = hall::BoardKey{before.back().score, before.back().id};
        EXPECT_TRUE(store->list(next).empty()) << "nothing after the last";
    });
}

// What a scrape reads of the queue: how many wait, and since when; the
// repeat of an upload and a refusal wait for nothing.
TEST(StoreQueue, StateCountsThePendingAndTheOldestsAge) {
    onEachBackend("queue_state", [](const Backend&, const std::string& where) {
        const auto store = hall::openStore(where);
        hall::Queue& queue = store->queue();
        EXPECT_EQ(queue.state().pending, 0);
        EXPECT_EQ(queue.state().oldestSeconds, 0);
        queue.enqueue("10.0.0.1", hall::claimOf("Ada", std::nullopt, "key a"), digestOf("sha-a"), "bytes a");
        queue.enqueue("10.0.0.2", hall::claimOf("Bob", std::nullopt, "key b"), digestOf("sha-b"), "bytes b");
        EXPECT_FALSE(
            queue.enqueue("10.0.0.1", hall::claimOf("Ada", std::nullopt, "key a"), digestOf("sha-a"), "bytes a").fresh);
        EXPECT_EQ(queue.state().pending, 2);
        store->inTransaction([](hall::SqlSession& s) {
            s.run("UPDATE submissions SET submitted = ? WHERE name = 'Ada'", {std::string("2026-12-17 12:00:00")});
        });
        const hall::QueueState aged = queue.state();
        EXPECT_GT(aged.oldestSeconds, 3600.0) << "the older upload's age, not the newer's";
        hall::Verification refused;
        refused.verdict = "the recording is damaged at byte 9";
        takeAndFinish(queue, refused);
        takeAndFinish(queue, refused);
        EXPECT_EQ(queue.state().pending, 0);
        EXPECT_EQ(queue.state().oldestSeconds, 0);
    });
}
namespace {

// A name is its player's: taken by the first upload under it, refused to
// any other without its key however it is written, freed when that upload
// is refused; the operator frees, closes and opens it.
TEST(StoreQueue, ANameBelongsToItsPlayer) {
    onEachBackend("names_test", [](const Backend&, const std::string& where) {
        const auto store = hall::openStore(where);
        hall::Queue& queue = store->queue();
        using hall::NameStanding;
        const auto upload = [&](const std::string& name, const std::optional<std::string>& key,
                                const std::string& bytes) {
            return queue.enqueue("10.0.0.1", hall::claimOf(name, key, "new key " + bytes), digestOf("sha " + bytes),
                                 bytes);
        };
        const auto names = [&] {
            std::vector<hall::NameRecord> found;
            store->inTransaction([&](hall::SqlSession& s) { found = hall::namesIn(s); });
            return found;
        };
        const std::string fullwidthAda = "\xef\xbc\xa1\xef\xbd\x84\xef\xbd\x81";

        const hall::Queue::Queued first = upload("Ada", std::nullopt, "a1");
        ASSERT_TRUE(first.fresh);
        EXPECT_EQ(first.name.standing, NameStanding::reserves);
        ASSERT_EQ(names().size(), 1u);
        EXPECT_EQ(names()[0].state, "reserved");
        const std::string adaKey = "new key a1";
        // Its bytes sent again without the key (the answer lost on the way):
        // the same submission, the name not given again.
        const hall::Queue::Queued resent = upload("Ada", std::nullopt, "a1");
        EXPECT_EQ(resent.name.standing, NameStanding::repeat);
        EXPECT_EQ(resent.submission.id, first.submission.id);
        EXPECT_FALSE(resent.fresh);

        struct Case {
            std::string name;
            std::optional<std::string> key;
            NameStanding standing;
        };
        const Case whileWaiting[] = {
            {"Ada", std::nullopt, NameStanding::taken},
            {fullwidthAda, std::nullopt, NameStanding::taken},
            {"ADA", std::string("new key a2"), NameStanding::wrongKey},
            {fullwidthAda, adaKey, NameStanding::own},
        };
        int n = 0;
        for (const Case& c : whileWaiting) {
            const hall::Queue::Queued q = upload(c.name, c.key, "w" + std::to_string(++n));
            EXPECT_EQ(q.name.standing, c.standing) << c.name;
            EXPECT_EQ(q.fresh, c.standing == NameStanding::own) << c.name << ": a refused name stores nothing";
            if (c.standing == NameStanding::taken) {
                EXPECT_EQ(q.name.shown, "Ada");
            }
        }
        // Both of Ada's uploads accepted: the name is held, under two spellings
        // on the board, which the operator sees as alike.
        takeAndFinish(queue, accepted(500, "run-a1"));
        takeAndFinish(queue, accepted(400, "run-w4"));
        ASSERT_EQ(names().size(), 1u);
        EXPECT_EQ(names()[0].state, "held");
        std::vector<std::vector<std::string>> alike;
        store->inTransaction([&](hall::SqlSession& s) { alike = hall::confusableNamesIn(s); });
        EXPECT_EQ(alike, (std::vector<std::vector<std::string>>{{"Ada", fullwidthAda}}));

        // Refused: free again for anyone.
        EXPECT_EQ(upload("Bob", std::nullopt, "b1").name.standing, NameStanding::reserves);
        hall::Verification refused;
        refused.verdict = "the recording is cut short at 1.00 s";
        takeAndFinish(queue, refused);
        EXPECT_EQ(upload("bob", std::nullopt, "b2").name.standing, NameStanding::reserves);
        takeAndFinish(queue, accepted(300, "run-b2"));

        // A new key for the old one: the old stops working.
        hall::NameCheck changed;
        store->inTransaction([&](hall::SqlSession& s) {
            changed = hall::changeKeyIn(s, hall::nameIdentity("ada").skeleton, hall::keyHash("wrong"),
                                        hall::keyHash("rotated"));
        });
        EXPECT_EQ(changed.standing, NameStanding::wrongKey);
        store->inTransaction([&](hall::SqlSession& s) {
            changed = hall::changeKeyIn(s, hall::nameIdentity("ada").skeleton, hall::keyHash(adaKey),
                                        hall::keyHash("rotated"));
        });
        EXPECT_EQ(changed.standing, NameStanding::own);
        EXPECT_EQ(upload("Ada", adaKey, "r1").name.standing, NameStanding::wrongKey);
        EXPECT_EQ(upload("Ada", std::string("rotated"), "r2").name.standing, NameStanding::own);
        takeAndFinish(queue, accepted(200, "run-r2"));

        // Closed, even to its own key; opened, its own again; released, anyone's.
        const std::string skeleton = hall::nameIdentity("Ada").skeleton;
        store->inTransaction([&](hall::SqlSession& s) {
            hall::closeNameIn(s, hall::claimOf("Ada", std::nullopt, ""), "impersonates a player");
        });
        const hall::Queue::Queued closed = upload("Ada", std::string("rotated"), "c1");
        EXPECT_EQ(closed.name.standing, NameStanding::closed);
        EXPECT_EQ(closed.name.reason, "impersonates a player");
        EXPECT_FALSE(closed.fresh);
        bool done = false;
        store->inTransaction([&](hall::SqlSession& s) { done = hall::openNameIn(s, skeleton); });
        EXPECT_TRUE(done);
        EXPECT_EQ(upload("Ada", std::string("rotated"), "o1").name.standing, NameStanding::own);
        takeAndFinish(queue, accepted(100, "run-o1"));
        store->inTransaction([&](hall::SqlSession& s) { done = hall::releaseNameIn(s, skeleton); });
        EXPECT_TRUE(done);
        EXPECT_EQ(upload("Ada", std::nullopt, "f1").name.standing, NameStanding::reserves);
        store->inTransaction([&](hall::SqlSession& s) { done = hall::openNameIn(s, skeleton); });
        EXPECT_FALSE(done) << "a name that is not closed is not opened";
    });
}

}  // namespace

namespace {

// Uploads under one new name at the same moment, from processes' threads
// that share the database: one reserves it, the others find it taken.
TEST(StoreQueue, OneOfManyUploadsAtOnceTakesANewName) {
    onEachBackend("race_test", [](const Backend&, const std::string& where) {
        constexpr int racers = 8;
        std::vector<std::unique_ptr<hall::Store>> stores;
        for (int n = 0; n < racers; ++n) stores.push_back(hall::openStore(where));
        std::vector<hall::NameStanding> standings(racers);
        std::atomic<int> ready = 0;
        std::vector<std::thread> threads;
        for (int n = 0; n < racers; ++n)
            threads.emplace_back([&, n] {
                const std::string bytes = "race " + std::to_string(n);
                ++ready;
                while (ready < racers) std::this_thread::yield();
                try {
                    standings[n] =
                        stores[n]
                            ->queue()
                            .enqueue("10.0.0." + std::to_string(n), hall::claimOf("Race", std::nullopt, bytes),
                                     digestOf("sha " + bytes), bytes)
                            .name.standing;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "racer " << n << ": " << e.what();
                }
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(std::count(standings.begin(), standings.end(), hall::NameStanding::reserves), 1);
        EXPECT_EQ(std::count(standings.begin(), standings.end(), hall::NameStanding::taken), racers - 1);
    });
}

}  // namespace
