#include "hall/fingerprint.h"

#include <algorithm>

#include "hall/digest.h"
#include "hall/submissions.h"
#include "hall/verify.h"

namespace hall {

namespace {

std::int64_t number(const std::optional<std::string>& text) { return text ? std::stoll(*text) : 0; }

// The entry's recording is kept whether or not it is on the board.
struct Unseen {
    std::int64_t id = 0;
    std::string recording;
};

std::optional<Unseen> nextUnseen(Store& store, std::int64_t after) {
    std::optional<Unseen> next;
    store.inTransaction([&](SqlSession& s) {
        const auto r = s.run(
            "SELECT id FROM entries WHERE play IS NULL AND play_seen IS NULL AND id > ? ORDER BY id LIMIT 1", {after});
        if (r.empty()) return;
        next = Unseen{number(r[0][0]), {}};
        next->recording = s.bytes("SELECT bytes FROM recordings WHERE entry_id = ?", {next->id}).value_or("");
    });
    return next;
}

}  // namespace

FingerprintTally fingerprintEntries(Store& store, const std::string& program, const std::string& scratch,
                                    std::FILE* progress) {
    FingerprintTally tally;
    std::int64_t left = 0;
    store.inTransaction([&](SqlSession& s) {
        left = number(s.run("SELECT COUNT(*) FROM entries WHERE play IS NULL AND play_seen IS NULL")[0][0]);
    });
    std::fprintf(progress, "%lld entries to fingerprint\n", static_cast<long long>(left));
    std::int64_t done = 0;
    for (std::int64_t after = 0; const std::optional<Unseen> entry = nextUnseen(store, after);) {
        after = entry->id;
        ++done;
        const Verification v = verifyInChild(program, scratch, entry->recording, Limits{}, 10);
        if (!v.accepted || v.play.empty()) {
            ++tally.unreplayed;
            std::fprintf(progress, "[%lld/%lld] entry %lld: no play: %s\n", static_cast<long long>(done),
                         static_cast<long long>(left), static_cast<long long>(entry->id), v.verdict.c_str());
            continue;
        }
        // The first entry of a game holds its play. A later one may hold it
        // now: a copy that came after plays were kept, while this entry
        // waited for its fingerprint. It gives the play up to this one and
        // is the copy.
        std::int64_t holder = 0;
        const SqlParam play = SqlParam::bytes(digestBytes(v.play));
        store.inTransaction([&](SqlSession& s) {
            const auto held = s.run("SELECT id FROM entries WHERE play = ? AND id <> ?", {play, entry->id});
            holder = held.empty() ? 0 : number(held[0][0]);
            if (holder != 0 && holder < entry->id) {
                s.run("UPDATE entries SET play_seen = ? WHERE id = ?", {play, entry->id});
                return;
            }
            if (holder != 0) s.run("UPDATE entries SET play = NULL, play_seen = ? WHERE id = ?", {play, holder});
            s.run("UPDATE entries SET play = ? WHERE id = ?", {play, entry->id});
        });
        // The entry that holds the play now, and its copy.
        const bool older = holder != 0 && holder < entry->id;
        if (!older) {
            ++tally.given;
            std::fprintf(progress, "[%lld/%lld] entry %lld fingerprinted\n", static_cast<long long>(done),
                         static_cast<long long>(left), static_cast<long long>(entry->id));
        }
        if (holder != 0) {
            ++tally.repeats;
            std::fprintf(progress, "[%lld/%lld] entry %lld is the game of entry %lld: left for you to judge\n",
                         static_cast<long long>(done), static_cast<long long>(left),
                         static_cast<long long>(std::max(holder, entry->id)),
                         static_cast<long long>(std::min(holder, entry->id)));
        }
        std::fflush(progress);
    }
    return tally;
}

}  // namespace hall
