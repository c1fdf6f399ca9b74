#include "hall/name_claims.h"

#include <map>
#include <set>

#include "hall/name_identity.h"
#include "hall/player_keys.h"
#include "hall/store.h"
#include "hall/submissions.h"

namespace hall {

namespace {

// On PostgreSQL every transaction about one name waits for the one before:
// two uploads of a new name at once cannot both reserve it. SQLite's
// transactions that write are one at a time already.
void holdName(SqlSession& s, const std::string& skeleton) {
    if (s.postgresql()) s.run("SELECT pg_advisory_xact_lock(2026121703, hashtext(?))", {skeleton});
}

struct Row {
    std::string shown, state, reason;
    std::optional<std::string> keyHash;
};

std::optional<Row> nameRow(SqlSession& s, const std::string& skeleton) {
    holdName(s, skeleton);
    const auto r = s.run("SELECT shown, key_hash, state, reason FROM names WHERE skeleton = ?", {skeleton});
    if (r.empty()) return std::nullopt;
    return Row{r[0][0].value_or(""), r[0][2].value_or(""), r[0][3].value_or(""), r[0][1]};
}

// Whose the name is, by the key sent.
NameCheck standingOf(const Row& row, const std::string& presentedHash) {
    NameCheck c;
    c.shown = row.shown;
    if (row.state == "closed") {
        c.standing = NameStanding::closed;
        c.reason = row.reason;
    } else if (presentedHash.empty()) {
        c.standing = NameStanding::taken;
    } else if (row.keyHash && sameKeyHash(*row.keyHash, presentedHash)) {
        c.standing = NameStanding::own;
    } else {
        c.standing = NameStanding::wrongKey;
    }
    return c;
}

}  // namespace

bool refusesName(NameStanding standing) {
    return standing == NameStanding::taken || standing == NameStanding::wrongKey || standing == NameStanding::closed;
}

NameClaim claimOf(const std::string& name, const std::optional<std::string>& presentedKey, const std::string& newKey) {
    return {name, nameIdentity(name).skeleton, presentedKey ? keyHash(*presentedKey) : "", keyHash(newKey)};
}

NameCheck checkNameIn(SqlSession& s, const NameClaim& claim) {
    const std::optional<Row> row = nameRow(s, claim.skeleton);
    if (!row) return {NameStanding::reserves, claim.shown, ""};
    return standingOf(*row, claim.presentedHash);
}

bool reserveNameIn(SqlSession& s, const NameClaim& claim) {
    const std::string now = utcNow();
    return !s.run(
                 "INSERT INTO names (skeleton, shown, key_hash, state, taken, since) VALUES (?, ?, ?, "
                 "'reserved', ?, ?) ON CONFLICT DO NOTHING RETURNING skeleton",
                 {claim.skeleton, claim.shown, claim.newHash, now, now})
                .empty();
}

void settleNameIn(SqlSession& s, const std::string& skeleton, std::int64_t submission, bool accepted) {
    if (skeleton.empty()) return;
    holdName(s, skeleton);
    if (accepted) {
        s.run("UPDATE names SET state = 'held', since = ? WHERE skeleton = ? AND state = 'reserved'",
              {utcNow(), skeleton});
        return;
    }
    s.run(
        "DELETE FROM names WHERE skeleton = ? AND state = 'reserved' AND NOT EXISTS (SELECT 1 FROM submissions "
        "WHERE skeleton = ? AND state = 'pending' AND id <> ?)",
        {skeleton, skeleton, submission});
}

NameCheck changeKeyIn(SqlSession& s, const std::string& skeleton, const std::string& presentedHash,
                      const std::string& newHash) {
    const std::optional<Row> row = nameRow(s, skeleton);
    if (!row) return {NameStanding::unclaimed, "", ""};
    const NameCheck c = standingOf(*row, presentedHash);
    if (c.standing == NameStanding::own) s.run("UPDATE names SET key_hash = ? WHERE skeleton = ?", {newHash, skeleton});
    return c;
}

bool releaseNameIn(SqlSession& s, const std::string& skeleton) {
    const std::optional<Row> row = nameRow(s, skeleton);
    if (!row) return false;
    if (row->state != "closed") {
        s.run("DELETE FROM names WHERE skeleton = ?", {skeleton});
        return true;
    }
    if (!row->keyHash) return false;
    s.run("UPDATE names SET key_hash = NULL WHERE skeleton = ?", {skeleton});
    return true;
}

void closeNameIn(SqlSession& s, const NameClaim& name, const std::string& reason) {
    holdName(s, name.skeleton);
    const std::string now = utcNow();
    s.run(
        "INSERT INTO names (skeleton, shown, key_hash, state, reason, taken, since) VALUES (?, ?, NULL, 'closed', "
        "?, ?, ?) ON CONFLICT (skeleton) DO UPDATE SET state = 'closed', reason = excluded.reason, since = "
        "excluded.since",
        {name.skeleton, name.shown, reason, now, now});
}

bool openNameIn(SqlSession& s, const std::string& skeleton) {
    const std::optional<Row> row = nameRow(s, skeleton);
    if (!row || row->state != "closed") return false;
    if (row->keyHash)
        s.run("UPDATE names SET state = 'held', reason = '', since = ? WHERE skeleton = ?", {utcNow(), skeleton});
    else
        s.run("DELETE FROM names WHERE skeleton = ?", {skeleton});
    return true;
}

std::vector<NameRecord> namesIn(SqlSession& s) {
    std::vector<NameRecord> found;
    for (const SqlRow& r : s.run("SELECT shown, state, CASE WHEN key_hash IS NULL THEN 0 ELSE 1 END, reason, since "
                                 "FROM names ORDER BY state, since, skeleton"))
        found.push_back(
            {r[0].value_or(""), r[1].value_or(""), r[2].value_or("0") == "1", r[3].value_or(""), r[4].value_or("")});
    return found;
}

std::vector<std::vector<std::string>> confusableNamesIn(SqlSession& s) {
    std::map<std::string, std::set<std::string>> bySkeleton;
    for (const SqlRow& r : s.run("SELECT DISTINCT name FROM entries")) {
        const std::string name = r[0].value_or("");
        const NameIdentity identity = nameIdentity(name);
        if (!identity.skeleton.empty()) bySkeleton[identity.skeleton].insert(name);
    }
    std::vector<std::vector<std::string>> groups;
    for (const auto& [skeleton, names] : bySkeleton)
        if (names.size() > 1) groups.emplace_back(names.begin(), names.end());
    return groups;
}

}  // namespace hall
