#include "hall/submissions.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <stdexcept>

#include "hall/digest.h"
#include "hall/log.h"
#include "hall/pg_listener.h"

namespace hall {

const char* const cannotVerify =
    "the hall cannot verify this recording now: its replay was stopped from outside three times";

namespace {

std::int64_t number(const std::optional<std::string>& text) { return text ? std::stoll(*text) : 0; }

// The database's clock in milliseconds since 1970, the leases' time: one
// clock for every process that shares the database.
std::string now(SqlSession& s) {
    return s.postgresql() ? "CAST(extract(epoch FROM clock_timestamp()) * 1000 AS BIGINT)"
                          : "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)";
}

// A digest's value for a statement: the database keeps its 32 bytes.
SqlParam digest(const std::string& hex) { return SqlParam::bytes(digestBytes(hex)); }
SqlParam playOf(const Verification& v) { return v.play.empty() ? SqlParam::null() : digest(v.play); }

std::string newLease() {
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard lock(mutex);
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", device(), device(), device(), device());
    return text;
}

// The entry that holds these bytes, this run or this game's play.
std::optional<std::int64_t> entryWith(SqlSession& s, const std::string& sha256, const Verification& v) {
    const auto r = s.run("SELECT id FROM entries WHERE sha256 = ? OR run_key = ? OR play = ? ORDER BY id LIMIT 1",
                         {digest(sha256), digest(v.runKey), playOf(v)});
    if (r.empty()) return std::nullopt;
    return number(r[0][0]);
}

std::optional<std::string> removalOf(SqlSession& s, std::int64_t entry) {
    const auto r = s.run("SELECT reason FROM removals WHERE entry_id = ?", {entry});
    if (r.empty()) return std::nullopt;
    return r[0][0].value_or("");
}

// The entry's own id; nothing when the recording, its run or its play is
// in the hall already. The play's unique index keeps two workers from
// putting in one game at once; the same bytes or run are the same play.
std::optional<std::int64_t> insertEntry(SqlSession& s, const std::string& name, const Verification& v,
                                        const std::string& sha256, const std::string& recording) {
    if (entryWith(s, sha256, v)) return std::nullopt;
    const SqlParam play = playOf(v);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto r = s.run(
            "INSERT INTO entries (name, score, minutes, speed, played, sha256, run_key, length, verified_by, "
            "submitted, play) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING "
            "RETURNING id",
            {name, v.game.score, v.game.minutes, v.game.speed, v.played, digest(sha256), digest(v.runKey),
             static_cast<std::int64_t>(recording.size()), v.version, utcNow(), play});
        if (!r.empty()) {
            const std::int64_t id = number(r[0][0]);
            s.run("INSERT INTO recordings (entry_id, bytes) VALUES (?, ?)", {id, SqlParam::bytes(recording)});
            if (s.postgresql()) {
                s.run(
                    "INSERT INTO board_counts (minutes, speed, entries) VALUES (?, ?, 1) ON CONFLICT (minutes, "
                    "speed) DO UPDATE SET entries = board_counts.entries + 1",
                    {v.game.minutes, v.game.speed});
                s.run(
                    "INSERT INTO board_scores (band, entries) VALUES (CAST(? AS BIGINT) >> 10, 1) ON CONFLICT "
                    "(band) DO UPDATE SET entries = board_scores.entries + 1",
                    {v.game.score});
            }
            return id;
        }
        if (entryWith(s, sha256, v)) return std::nullopt;
        // Only the id was taken, by an entry put in without the sequence
        // (a restore, an import): the sequence moves past them all. SQLite
        // never hands out an id below the largest.
        if (!s.postgresql()) break;
        s.run("SELECT setval(pg_get_serial_sequence('entries', 'id'), (SELECT MAX(id) FROM entries))");
    }
    throw std::runtime_error("the hall's database: no free id for a new entry");
}

// Whether these bytes are an entry, or wait, under this very name.
bool storedUnder(SqlSession& s, const std::string& name, const std::string& sha256) {
    return !s.run(
                 "SELECT 1 FROM entries WHERE sha256 = ? AND name = ? UNION ALL SELECT 1 FROM submissions WHERE "
                 "sha256 = ? AND name = ? AND state = 'pending'",
                 {digest(sha256), name, digest(sha256), name})
                .empty();
}

}  // namespace

void Woken::tell(Wakeups& wakeups) const {
    for (const std::int64_t id : givenUp) {
        logMessage("submission " + std::to_string(id) + " was taken " + std::to_string(mostAttempts) +
                   " times and never verified: refused");
        countUpload(UploadOutcome::refused);
    }
    if (verdict) {
        countUpload(*verdict);
        metrics().observeVerification(std::chrono::microseconds(replayMicroseconds));
    }
    if (work) wakeups.work();
    for (const std::int64_t id : verdicts) wakeups.verdict(id);
}

std::optional<Submission> submissionIn(SqlSession& s, std::int64_t id) {
    // An accepted upload's row leaves its name to its entry.
    const auto r = s.run(
        "SELECT s.state, s.verdict, s.duplicate_of, s.entry_id, s.hall_fault, COALESCE(e.name, s.name) FROM "
        "submissions s LEFT JOIN entries e ON e.id = s.entry_id WHERE s.id = ?",
        {id});
    if (r.empty()) return std::nullopt;
    Submission sub;
    sub.id = id;
    const std::string state = r[0][0].value_or("");
    sub.state = state == "accepted"  ? Submission::State::accepted
                : state == "refused" ? Submission::State::refused
                                     : Submission::State::pending;
    sub.verdict = r[0][1].value_or("");
    sub.duplicateOf = number(r[0][2]);
    sub.entryId = number(r[0][3]);
    sub.hallFault = number(r[0][4]) != 0;
    sub.name = r[0][5].value_or("");
    if (const std::int64_t entry = sub.entryId != 0 ? sub.entryId : sub.duplicateOf) sub.removal = removalOf(s, entry);
    return sub;
}

Queue::Queued enqueueIn(SqlSession& s, const std::string& client, const NameClaim& name, const std::string& sha256,
                        const std::string& recording, Woken& woken) {
    Queue::Queued q;
    // The name first: another player's name takes nothing, not even the
    // answer to bytes stored before.
    q.name = checkNameIn(s, name);
    if (q.name.standing == NameStanding::taken && storedUnder(s, name.shown, sha256))
        q.name.standing = NameStanding::repeat;
    if (refusesName(q.name.standing)) return q;
    // Only a fresh upload takes a name nobody holds.
    if (q.name.standing == NameStanding::reserves) q.name.standing = NameStanding::unclaimed;
    // The same bytes are an entry: their own player's again, or a copy.
    const auto held = s.run("SELECT id, name, on_board FROM entries WHERE sha256 = ?", {digest(sha256)});
    if (!held.empty()) {
        const std::int64_t entry = number(held[0][0]);
        q.repeat = held[0][1] == name.shown;
        const auto own = s.run("SELECT id FROM submissions WHERE entry_id = ? ORDER BY id LIMIT 1", {entry});
        if (held[0][1] == name.shown && number(held[0][2]) == 1) {
            if (!own.empty()) q.submission = *submissionIn(s, number(own[0][0]));
            q.submission.state = Submission::State::accepted;
            q.submission.entryId = entry;
        } else {
            q.submission.state = Submission::State::refused;
            q.submission.duplicateOf = entry;
            q.submission.removal = removalOf(s, entry);
        }
        return q;
    }
    // Sent before and waiting, or refused by its replay: that submission
    // again. One the hall failed to replay is queued anew.
    const std::string earlier =
        "SELECT id, name, state FROM submissions WHERE sha256 = ? AND state <> 'accepted' AND hall_fault = 0 "
        "ORDER BY id DESC LIMIT 1";
    auto before = s.run(earlier, {digest(sha256)});
    if (before.empty()) {
        // A repeat is never stored anew: its bytes were found above.
        if (q.name.standing == NameStanding::repeat) {
            q.name.standing = NameStanding::taken;
            return q;
        }
        if (s.postgresql()) s.run("SELECT pg_advisory_xact_lock(2026121702, hashtext(?))", {client});
        // After the client's own waiting uploads, and no earlier than the
        // first turn still waiting: a newcomer goes ahead of the uploads
        // another client queued in bulk.
        const auto turn = s.run(std::string("SELECT ") + (s.postgresql() ? "GREATEST" : "max") +
                                    "((SELECT COALESCE(MAX(turn) + 1, 0) FROM submissions WHERE state = 'pending' "
                                    "AND client = ?), (SELECT COALESCE(MIN(turn), 0) FROM submissions WHERE state = "
                                    "'pending'))",
                                {client});
        const auto stored = s.run(
            "INSERT INTO submissions (name, sha256, recording, submitted, client, turn, skeleton) VALUES (?, ?, ?, ?, "
            "?, ?, ?) ON CONFLICT (sha256) WHERE state = 'pending' DO NOTHING RETURNING id",
            {name.shown, digest(sha256), SqlParam::bytes(recording), utcNow(), client, number(turn[0][0]),
             name.skeleton});
        if (!stored.empty()) {
            q.fresh = true;
            if (q.name.standing == NameStanding::unclaimed) {
                // Held against other uploads of the name since checkNameIn.
                if (!reserveNameIn(s, name))
                    throw StoreUnwritable("the hall's database: the same name was taken by another upload");
                q.name.standing = NameStanding::reserves;
            }
            q.submission.id = number(stored[0][0]);
            s.notify(workChannel, "");
            woken.work = true;
            return q;
        }
        // The same bytes were queued at this moment by another request.
        before = s.run(earlier, {digest(sha256)});
        if (before.empty()) throw StoreUnwritable("the hall's database: the same upload raced another");
    }
    q.submission = *submissionIn(s, number(before[0][0]));
    q.repeat = before[0][1] == name.shown;
    q.otherName = q.submission.state == Submission::State::pending && before[0][1] != name.shown;
    return q;
}

std::optional<Job> takeIn(SqlSession& s, std::chrono::seconds lease, Woken& woken) {
    // Taken and not finished mostAttempts times: it stopped its workers each
    // time, and is not tried again.
    const auto given = s.run(
        "UPDATE submissions SET state = 'refused', verdict = ?, hall_fault = 1, recording = "
        "NULL, lease = NULL, lease_until = NULL WHERE state = 'pending' AND attempts >= ? AND "
        "lease_until < " +
            now(s) + " RETURNING id, skeleton",
        {cannotVerify, mostAttempts});
    for (const SqlRow& row : given) {
        const std::int64_t id = number(row[0]);
        settleNameIn(s, row[1].value_or(""), id, false);
        woken.givenUp.push_back(id);
        s.notify(verdictChannel, std::to_string(id));
        woken.verdicts.push_back(id);
    }
    const auto next =
        s.run("SELECT id FROM submissions WHERE state = 'pending' AND (lease_until IS NULL OR lease_until < " + now(s) +
              ") ORDER BY turn, id LIMIT 1" + (s.postgresql() ? " FOR UPDATE SKIP LOCKED" : ""));
    if (next.empty()) return std::nullopt;
    Job job;
    job.id = number(next[0][0]);
    job.lease = newLease();
    const auto r = s.run("UPDATE submissions SET lease = ?, lease_until = " + now(s) +
                             " + ?, attempts = attempts + 1 WHERE id = ? RETURNING attempts",
                         {job.lease, static_cast<std::int64_t>(lease.count()) * 1000, job.id});
    job.attempts = static_cast<int>(number(r[0][0]));
    job.sha256 = digestHex(s.bytes("SELECT sha256 FROM submissions WHERE id = ?", {job.id}).value_or(""));
    job.recording = s.bytes("SELECT recording FROM submissions WHERE id = ?", {job.id}).value_or("");
    return job;
}

Queue::Finished finishIn(SqlSession& s, const Job& job, const Verification& v, Woken& woken) {
    const auto held = s.run(std::string("SELECT name, attempts, skeleton FROM submissions WHERE id = ? AND lease = ? "
                                        "AND state = 'pending'") +
                                (s.postgresql() ? " FOR UPDATE" : ""),
                            {job.id, job.lease});
    if (held.empty()) return Queue::Finished::lost;
    if (v.hallFault && number(held[0][1]) < mostAttempts) {
        s.run("UPDATE submissions SET lease = NULL, lease_until = NULL WHERE id = ?", {job.id});
        s.notify(workChannel, "");
        woken.work = true;
        return Queue::Finished::again;
    }
    std::string state = v.accepted ? "accepted" : "refused";
    std::string verdict = v.verdict;
    std::int64_t entry = 0, duplicate = 0;
    if (v.hallFault) {
        state = "refused";
        verdict = cannotVerify;
    } else if (v.accepted) {
        if (const std::optional<std::int64_t> id =
                insertEntry(s, held[0][0].value_or(""), v, job.sha256, job.recording)) {
            entry = *id;
        } else {
            duplicate = entryWith(s, job.sha256, v).value_or(0);
            state = "refused";
            verdict = "this game is already in the hall as entry " + std::to_string(duplicate);
        }
    }
    // An accepted upload is its entry's from now on: the entry keeps its
    // name, digest and date, and the queue's columns are done with.
    const bool kept = entry != 0;
    const SqlParam none = SqlParam::null();
    s.run(std::string("UPDATE submissions SET state = ?, verdict = ?, duplicate_of = ?, entry_id = ?, hall_fault = ?, "
                      "recording = NULL, lease = NULL, lease_until = NULL") +
              (kept ? ", name = '', sha256 = NULL, client = '', submitted = NULL, turn = NULL, skeleton = NULL" : "") +
              " WHERE id = ?",
          {state, verdict, kept ? none : SqlParam(duplicate), kept ? SqlParam(entry) : none,
           kept ? none : SqlParam(v.hallFault ? 1 : 0), job.id});
    settleNameIn(s, held[0][2].value_or(""), job.id, state == "accepted");
    s.notify(verdictChannel, std::to_string(job.id));
    woken.verdicts.push_back(job.id);
    woken.verdict = state == "accepted" ? UploadOutcome::accepted
                    : duplicate != 0    ? UploadOutcome::duplicate
                                        : UploadOutcome::refused;
    woken.replayMicroseconds = v.wallMicroseconds;
    return Queue::Finished::stored;
}

QueueState queueStateIn(SqlSession& s) {
    const auto r = s.run("SELECT COUNT(*), MIN(submitted) FROM submissions WHERE state = 'pending'");
    QueueState q;
    q.pending = number(r[0][0]);
    // "YYYY-MM-DD HH:MM:SS", UTC (utcNow), against this machine's clock.
    std::tm parts{};
    if (r[0][1] && ::strptime(r[0][1]->c_str(), "%Y-%m-%d %H:%M:%S", &parts) != nullptr)
        q.oldestSeconds = std::max(0.0, std::difftime(std::time(nullptr), ::timegm(&parts)));
    return q;
}

std::optional<Submission> awaitVerdictOn(Wakeups& wakeups, std::int64_t id, std::chrono::milliseconds most,
                                         std::chrono::milliseconds recheck,
                                         const std::function<std::optional<Submission>()>& look) {
    const Wakeups::Clock::time_point until = Wakeups::Clock::now() + most;
    Wakeups::Watch watch(wakeups, id);
    for (;;) {
        std::optional<Submission> s = look();
        if (!s || s->state != Submission::State::pending || Wakeups::Clock::now() >= until) return s;
        watch.wait(std::min(until, Wakeups::Clock::now() + recheck));
    }
}

}  // namespace hall
