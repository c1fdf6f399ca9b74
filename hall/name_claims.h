// Who a name on the board belongs to, in either database: the names table,
// keyed by the name's skeleton (hall/name_identity.h), holds each name's
// shown form, the SHA-256 of its player's key and its state. A name nobody
// holds is reserved by the upload that is queued under it and held once
// that upload is accepted; it is free again when the upload is refused. The
// operator can free a name whose player lost the key, and close a name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hall {

class SqlSession;

// An upload's name and the key it came with.
struct NameClaim {
    std::string shown;          // as the player wrote it (playerName's)
    std::string skeleton;       // its identity: equal for names that read alike
    std::string presentedHash;  // keyHash of the key sent, or empty when none was
    std::string newHash;        // keyHash of the key the name takes if this upload reserves it
};

// `name` as playerName keeps it and nameIdentity passes it.
NameClaim claimOf(const std::string& name, const std::optional<std::string>& presentedKey, const std::string& newKey);

// What an upload's name comes to. taken, wrongKey and closed refuse it:
// this is where those refusals are decided, and the one place to count them.
enum class NameStanding {
    unchecked,  // not an upload under a name
    reserves,   // nobody holds it: this upload takes it, and its answer carries the new key
    own,        // held or reserved by the key sent
    unclaimed,  // nobody holds it, and this upload (a repeat of stored bytes) does not take it
    repeat,     // another player's and no key was sent, but these very bytes are stored under it
                // (an answer lost on the way): answered as before, without the key
    taken,      // another player's, and no key was sent
    wrongKey,   // another player's, and the key sent is not theirs
    closed,     // closed by the operator
};

// taken, wrongKey or closed.
bool refusesName(NameStanding standing);

struct NameCheck {
    NameStanding standing = NameStanding::unchecked;
    std::string shown;   // the name as its holder wrote it
    std::string reason;  // closed: the operator's
};

// The claim's standing, in the upload's transaction (on PostgreSQL, held
// against every other transaction about the same name until it ends).
NameCheck checkNameIn(SqlSession& s, const NameClaim& claim);
// Reserves the name for the claim's new key; false when another upload
// took it since checkNameIn.
bool reserveNameIn(SqlSession& s, const NameClaim& claim);
// The name a submission reserved, once its verdict is stored: held when it
// was accepted; free when refused and no other upload waits under it.
void settleNameIn(SqlSession& s, const std::string& skeleton, std::int64_t submission, bool accepted);

// A new key for a name held by `presentedHash`: own on success (`newHash`
// is the name's key from then on), or why not (unclaimed: nobody holds it).
NameCheck changeKeyIn(SqlSession& s, const std::string& skeleton, const std::string& presentedHash,
                      const std::string& newHash);

// The operator's: each false when the name is in no state it changes.
bool releaseNameIn(SqlSession& s, const std::string& skeleton);
void closeNameIn(SqlSession& s, const NameClaim& name, const std::string& reason);
bool openNameIn(SqlSession& s, const std::string& skeleton);

struct NameRecord {
    std::string shown;
    std::string state;   // "reserved", "held" or "closed"
    bool keyed = false;  // a player's key is kept for it
    std::string reason;
    std::string since;  // UTC, when it took this state
};
std::vector<NameRecord> namesIn(SqlSession& s);

// The names stored on entries that read alike: each group two or more
// different spellings of one skeleton.
std::vector<std::vector<std::string>> confusableNamesIn(SqlSession& s);

}  // namespace hall
