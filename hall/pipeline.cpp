#include "hall/pipeline.h"

#include <algorithm>

#include "hall/dates.h"
#include "hall/digest.h"
#include "hall/log.h"
#include "hall/metrics.h"
#include "hall/name_identity.h"
#include "hall/player_keys.h"
#include "hall/submissions.h"

namespace hall {

namespace {

using nlohmann::json;

// What an upload of a game already in the hall (entry `id`) is told.
std::string copyWords(std::int64_t id, const std::optional<std::string>& removal) {
    if (!removal) return "this game is already in the hall as entry " + std::to_string(id);
    return "this game was entry " + std::to_string(id) + " of the hall, and was taken off the board: " + *removal;
}

// The answer to an upload or a key's change refused for its name (403):
// taken, wrongKey or closed.
Answer nameRefusal(const NameCheck& name) {
    std::string words;
    if (name.standing == NameStanding::closed)
        words = "the name " + name.shown + " is closed to uploads: " + name.reason;
    else if (name.standing == NameStanding::wrongKey)
        words = "the name " + name.shown + " belongs to another player: the key sent is not its key";
    else
        words = "the name " + name.shown +
                " belongs to another player: send its key (Authorization: Bearer KEY) or choose another name";
    Answer a = errorAnswer(403, words);
    a.name = name.standing;
    return a;
}

}  // namespace

Answer errorAnswer(int status, const std::string& text) { return {status, {{"error", text}}, {}}; }

Pipeline::Pipeline(Store& store, const PipelineOptions& options)
    : store_(store), queue_(store.queue()), options_(options), waits_(options.waitsPerClient, options.waits) {}

Answer Pipeline::answerOf(const Submission& s) {
    Answer a;
    if (s.state == Submission::State::pending) {
        const std::string poll = "/api/submissions/" + std::to_string(s.id);
        return {202, {{"id", s.id}, {"state", "pending"}, {"poll", poll}}, {{"Location", poll}}};
    }
    if (s.state == Submission::State::accepted && s.entry) {
        const Entry& e = *s.entry;
        a = {201,
             {{"id", e.id},
              {"score", e.score},
              {"rank", e.rank},
              {"minutes", e.minutes},
              {"speed", e.speed},
              {"submitted", e.submitted},
              {"verdict", s.verdict}},
             {}};
        if (const std::optional<std::string> played = plausibleStart(e.played, e.submitted)) a.body["played"] = *played;
    } else if (s.state == Submission::State::accepted || s.duplicateOf != 0) {
        // Accepted, then taken off the board; or a copy of an entry.
        const std::int64_t entry = s.duplicateOf != 0 ? s.duplicateOf : s.entryId;
        a = errorAnswer(409, copyWords(entry, s.removal));
        a.body["id"] = entry;
    } else if (s.hallFault) {
        // Not the recording's fault: the same bytes sent again are tried anew.
        a = errorAnswer(500, s.verdict);
    } else {
        a = errorAnswer(400, s.verdict);
    }
    if (s.id != 0) a.body["submission"] = s.id;
    return a;
}

Answer Pipeline::submit(const std::string& client, const std::string& name, const std::string& bytes,
                        const std::optional<std::string>& key) {
    const std::string sha = sha256Hex(bytes);
    const std::string newKey = newPlayerKey();
    Queue::Queued q;
    try {
        q = queue_.enqueue(client, claimOf(name, key, newKey), sha, bytes);
    } catch (const StoreUnwritable& e) {
        // Nothing stored, or (when the commit's answer was lost) stored
        // pending: either way the same upload sent again gets its answer.
        logMessage(e.what());
        return errorAnswer(503,
                           "the hall cannot store games now: its database cannot be reached; try again in a "
                           "minute");
    }
    // Where the uploads refused for their name are decided.
    if (refusesName(q.name.standing)) {
        countUpload(q.name.standing == NameStanding::closed ? UploadOutcome::nameClosed : UploadOutcome::nameTaken);
        return nameRefusal(q.name);
    }
    Answer a = settle(client, q);
    a.name = q.name.standing;
    if (q.name.standing == NameStanding::reserves && (a.status == 201 || a.status == 202)) {
        a.body["name"] = name;
        a.body["key"] = newKey;
    }
    // A new upload's outcome is counted at its verdict, by the process that
    // verifies it; one the same player sent before, with that upload.
    if (!q.fresh && !q.repeat)
        if (const std::optional<UploadOutcome> outcome = outcomeOfStatus(a.status)) countUpload(*outcome);
    return a;
}

Answer Pipeline::settle(const std::string& client, const Queue::Queued& q) {
    Submission s = q.submission;
    if (q.otherName) {
        Answer a = errorAnswer(409, "the same recording is waiting to be verified under another name");
        a.body["submission"] = s.id;
        return a;
    }
    if (s.state == Submission::State::pending) {
        // Stored: from here on the answer is the verdict or where to ask for
        // it, whatever befalls the database meanwhile. Past the waits a
        // client may have, where to ask at once.
        if (!waits_.take(client, false)) return answerOf(s);
        const Budget::Taken waiting{waits_, client};
        try {
            if (std::optional<Submission> now =
                    queue_.awaitVerdict(s.id, std::chrono::duration_cast<std::chrono::milliseconds>(options_.wait),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(options_.idle)))
                s = std::move(*now);
        } catch (const std::exception& e) {
            logMessage("waiting for submission " + std::to_string(s.id) + ": " + e.what());
        }
        return answerOf(s);
    }
    if (s.state == Submission::State::accepted && !s.entry) {
        try {
            s.entry = store_.entry(s.entryId);
        } catch (const StoreUnwritable& e) {
            logMessage(e.what());
            return errorAnswer(503, "the hall's database cannot be reached now: try again in a minute");
        }
    }
    return answerOf(s);
}

int Pipeline::waiting() const { return static_cast<int>(waits_.heldInAll()); }

Answer Pipeline::changeKey(const std::string& name, const std::optional<std::string>& key) {
    const NameIdentity identity = nameIdentity(name);
    if (!identity.refusal.empty()) return errorAnswer(400, identity.refusal);
    // Without a key there is nothing to look up.
    if (!key) {
        Answer a = errorAnswer(403, "a name's key is changed by its current key: send it as Authorization: Bearer KEY");
        a.name = NameStanding::taken;
        return a;
    }
    const std::string newKey = newPlayerKey();
    NameCheck c;
    store_.inTransaction([&](SqlSession& s) { c = changeKeyIn(s, identity.skeleton, keyHash(*key), keyHash(newKey)); });
    if (c.standing == NameStanding::unclaimed) {
        Answer a = errorAnswer(404, "nobody holds the name " + name + ": its next upload takes it");
        a.name = c.standing;
        return a;
    }
    if (c.standing != NameStanding::own) return nameRefusal(c);
    return {200, {{"name", c.shown}, {"key", newKey}}, {}, c.standing};
}

Answer Pipeline::submission(std::int64_t id) {
    const std::optional<Submission> s = queue_.submission(id);
    if (!s) return errorAnswer(404, "no such submission");
    json answer = {{"id", s->id}};
    if (s->state == Submission::State::pending) {
        answer["state"] = "pending";
    } else if (s->state == Submission::State::accepted) {
        answer["state"] = "accepted";
        answer["entry"] = s->entryId;
        answer["verdict"] = s->verdict;
        if (s->entry) {
            answer["score"] = s->entry->score;
            answer["rank"] = s->entry->rank;
            answer["minutes"] = s->entry->minutes;
            answer["speed"] = s->entry->speed;
            answer["submitted"] = s->entry->submitted;
            if (const std::optional<std::string> played = plausibleStart(s->entry->played, s->entry->submitted))
                answer["played"] = *played;
        } else {
            answer["removed"] = s->removal.value_or("");
        }
    } else {
        const Answer now = answerOf(*s);
        answer["state"] = "refused";
        answer["error"] = now.body["error"];
        if (s->duplicateOf != 0) answer["duplicate"] = s->duplicateOf;
        if (s->hallFault) answer["hall_fault"] = true;
    }
    return {200, answer, {}};
}

}  // namespace hall
