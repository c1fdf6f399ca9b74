// The answers an upload gets through the pipeline: the verdict, where to
// ask for it, or what became of the same bytes sent before; never a 503
// once the upload is stored. On an SQLite hall whose jobs the test takes
// and finishes itself.
#include "hall/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hall/digest.h"
#include "hall/submissions.h"
#include "tests/support/tempfolder.h"

namespace {

using hall::Answer;
using State = hall::Submission::State;

hall::Verification accepted(std::int64_t score, const std::string& runKey) {
    hall::Verification v;
    v.accepted = true;
    v.verdict = "the replay matches";
    v.game = {score, 1, 15};
    v.played = "2026-12-17 10:00:00";
    v.runKey = hall::sha256Hex(runKey);
    v.version = "test";
    return v;
}

// A real store whose database can be made to fail, from a given moment on,
// for the reads of the queue.
class FailingStore final : public hall::Store, public hall::Queue {
public:
    explicit FailingStore(std::unique_ptr<hall::Store> real) : real_(std::move(real)), queue_(real_->queue()) {}
    bool failReads = false;
    bool failWrites = false;

    int schemaVersion() override { return real_->schemaVersion(); }
    std::optional<hall::Entry> entry(std::int64_t id) override { return real_->entry(id); }
    std::vector<hall::Entry> list(const hall::Filter& f) override { return real_->list(f); }
    std::int64_t count(const hall::Filter& f) override { return real_->count(f); }
    std::optional<std::string> recording(std::int64_t id) override { return real_->recording(id); }
    bool remove(std::int64_t id, const std::string& reason) override { return real_->remove(id, reason); }
    std::vector<hall::Removal> removals() override { return real_->removals(); }
    bool restore(std::int64_t id) override { return real_->restore(id); }
    hall::Queue& queue() override { return *this; }
    void inTransaction(const std::function<void(hall::SqlSession&)>& work) override { real_->inTransaction(work); }

    Queued enqueue(const std::string& client, const hall::NameClaim& name, const std::string& sha256,
                   const std::string& recording) override {
        if (failWrites) throw hall::StoreUnwritable("the database is down");
        return queue_.enqueue(client, name, sha256, recording);
    }
    std::optional<hall::Submission> submission(std::int64_t id) override {
        if (failReads) throw hall::StoreUnwritable("the database is down");
        return queue_.submission(id);
    }
    std::optional<hall::Job> take(std::chrono::seconds lease) override { return queue_.take(lease); }
    Finished finish(const hall::Job& job, const hall::Verification& v) override { return queue_.finish(job, v); }
    std::uint64_t workSeen() override { return queue_.workSeen(); }
    void awaitWork(std::uint64_t seen, std::chrono::milliseconds most) override { queue_.awaitWork(seen, most); }
    void stopWork() override { queue_.stopWork(); }
    std::optional<hall::Submission> awaitVerdict(std::int64_t id, std::chrono::milliseconds most,
                                                 std::chrono::milliseconds recheck) override {
        if (failReads) throw hall::StoreUnwritable("the database is down");
        return queue_.awaitVerdict(id, most, recheck);
    }
    hall::QueueState state() override { return queue_.state(); }

private:
    std::unique_ptr<hall::Store> real_;
    hall::Queue& queue_;
};

struct Hall {
    TempFolder folder;
    std::unique_ptr<hall::Store> store = hall::openStore("hall.sqlite");
    // No wait: a verdict not stored yet is answered 202.
    hall::Pipeline pipeline{*store, {std::chrono::seconds(0), std::chrono::seconds(1)}};

    // Takes the next job and stores `v` for it.
    void verify(const hall::Verification& v) {
        const std::optional<hall::Job> job = store->queue().take(std::chrono::seconds(30));
        ASSERT_TRUE(job);
        ASSERT_EQ(store->queue().finish(*job, v), hall::Queue::Finished::stored);
    }
};

std::string error(const Answer& a) { return a.body.value("error", ""); }

TEST(Pipeline, ARecordingSentAgainIsAnsweredWithWhatBecameOfIt) {
    Hall hall;
    const Answer first = hall.pipeline.submit("192.0.2.1", "Ada", "game a");
    ASSERT_EQ(first.status, 202) << first.body;
    const std::string poll = first.body["poll"];
    EXPECT_EQ(poll, "/api/submissions/" + std::to_string(first.body["id"].get<std::int64_t>()));
    EXPECT_EQ(first.headers, (std::vector<std::pair<std::string, std::string>>{{"Location", poll}}));
    // The name was nobody's: the upload took it, and its answer gives the key.
    const std::string adaKey = first.body.value("key", "");
    ASSERT_EQ(adaKey.size(), 43u) << first.body;

    const Answer again = hall.pipeline.submit("192.0.2.1", "Ada", "game a", adaKey);
    EXPECT_EQ(again.status, 202) << "the same upload again, still waiting: " << again.body;
    EXPECT_EQ(again.body["poll"], poll);
    EXPECT_FALSE(again.body.contains("key")) << "a key is given once";
    const Answer other = hall.pipeline.submit("192.0.2.9", "Eve", "game a");
    EXPECT_EQ(other.status, 409) << other.body;
    EXPECT_NE(error(other).find("waiting to be verified under another name"), std::string::npos) << other.body;

    hall.verify(accepted(700, "run a"));
    const Answer done = hall.pipeline.submit("192.0.2.1", "Ada", "game a", adaKey);
    ASSERT_EQ(done.status, 201) << done.body;
    const std::int64_t entry = done.body["id"];
    EXPECT_EQ(done.body["score"], 700);
    EXPECT_EQ(done.body["rank"], 1);
    EXPECT_EQ(done.body["verdict"], "the replay matches");
    const Answer polled = hall.pipeline.submission(first.body["id"]);
    EXPECT_EQ(polled.status, 200);
    EXPECT_EQ(polled.body["state"], "accepted");
    EXPECT_EQ(polled.body["entry"], entry);
    EXPECT_EQ(polled.body["rank"], 1);
    EXPECT_FALSE(polled.body.contains("key")) << polled.body;

    const Answer copy = hall.pipeline.submit("192.0.2.9", "Eve", "game a");
    EXPECT_EQ(copy.status, 409);
    EXPECT_EQ(copy.body["id"], entry);
    EXPECT_EQ(error(copy), "this game is already in the hall as entry " + std::to_string(entry));

    ASSERT_TRUE(hall.store->remove(entry, "played by a bot"));
    for (const char* name : {"Ada", "Eve"}) {
        const Answer removed = hall.pipeline.submit("192.0.2.9", name, "game a",
                                                    name == std::string("Ada") ? std::optional(adaKey) : std::nullopt);
        EXPECT_EQ(removed.status, 409) << name;
        EXPECT_EQ(removed.body["id"], entry);
        EXPECT_NE(error(removed).find("taken off the board: played by a bot"), std::string::npos) << removed.body;
    }
    const Answer pollRemoved = hall.pipeline.submission(first.body["id"]);
    EXPECT_EQ(pollRemoved.body["removed"], "played by a bot") << pollRemoved.body;
    EXPECT_EQ(hall.pipeline.submission(9999).status, 404);
}

// The verdicts that are not an entry, as the upload and its poll give them.
TEST(Pipeline, RefusalsSayWhoseFaultTheyAre) {
    Hall hall;
    hall::Verification refused;
    refused.verdict = "the recording is cut short at 26.13 s";
    hall::Verification killed;
    killed.verdict = "the replay was killed by signal 9";
    killed.hallFault = true;

    const std::int64_t cut = hall.pipeline.submit("192.0.2.1", "Ada", "cut").body["id"];
    hall.verify(refused);
    const std::int64_t stopped = hall.pipeline.submit("192.0.2.1", "Ada", "stopped").body["id"];
    for (int attempt = 0; attempt < hall::mostAttempts; ++attempt) {
        const std::optional<hall::Job> job = hall.store->queue().take(std::chrono::seconds(30));
        ASSERT_TRUE(job);
        EXPECT_EQ(job->id, stopped);
        hall.store->queue().finish(*job, killed);
    }

    struct Case {
        const char* bytes;
        std::int64_t submission;
        int status;
        std::string error;
        bool hallFault;
    };
    for (const Case& c :
         {Case{"cut", cut, 400, refused.verdict, false}, Case{"stopped", stopped, 500, hall::cannotVerify, true}}) {
        SCOPED_TRACE(c.bytes);
        const Answer polled = hall.pipeline.submission(c.submission);
        EXPECT_EQ(polled.body["state"], "refused");
        EXPECT_EQ(polled.body["error"], c.error);
        EXPECT_EQ(polled.body.contains("hall_fault"), c.hallFault);
        const Answer again = hall.pipeline.submit("192.0.2.1", "Ada", c.bytes);
        if (c.hallFault) {
            EXPECT_EQ(again.status, 202) << "queued anew: " << again.body;
            EXPECT_NE(again.body["id"], c.submission);
        } else {
            EXPECT_EQ(again.status, c.status);
            EXPECT_EQ(error(again), c.error);
            EXPECT_EQ(again.body["submission"], c.submission);
        }
    }
    // How an upload is answered when its verdict comes within the wait.
    hall::Submission s;
    s.id = stopped;
    s.state = State::refused;
    s.verdict = hall::cannotVerify;
    s.hallFault = true;
    EXPECT_EQ(hall::Pipeline::answerOf(s).status, 500);
}

// Each upload that waits for its verdict holds one of the front's threads:
// past the waits a client may have (two here), and past those of all (three),
// an upload is answered with its poll at once, while those waiting still
// wait. Nothing verifies here until the test does: a wait lasts its minute.
TEST(Pipeline, AClientHoldsItsWaitsAndNoMore) {
    TempFolder folder;
    const std::unique_ptr<hall::Store> store = hall::openStore("hall.sqlite");
    hall::Pipeline pipeline(*store, {std::chrono::seconds(60), std::chrono::seconds(1), 2, 3});
    std::atomic<int> answered{0};
    std::vector<Answer> verdicts(3);
    std::vector<std::thread> waiting;
    const auto waitFor = [&](int n, const char* client, const char* name, std::string bytes) {
        waiting.emplace_back([&, n, client, name, bytes] {
            verdicts[n] = pipeline.submit(client, name, bytes);
            ++answered;
        });
        // Under way once its wait is counted (an upload refused at once
        // never is).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pipeline.waiting() < n + 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(pipeline.waiting(), n + 1) << name << "'s upload does not wait";
    };
    waitFor(0, "192.0.2.1", "Ada", "a1");
    waitFor(1, "192.0.2.1", "Bea", "a2");
    const Answer third = pipeline.submit("192.0.2.1", "Cy", "a3");
    EXPECT_EQ(third.status, 202) << "the client's third upload is told where to ask: " << third.body;
    waitFor(2, "192.0.2.2", "Dee", "b1");
    const Answer fourth = pipeline.submit("192.0.2.3", "Eve", "c1");
    EXPECT_EQ(fourth.status, 202) << "the waits are all held: " << fourth.body;
    EXPECT_EQ(answered, 0) << "the uploads that wait are still waiting";
    EXPECT_EQ(pipeline.waiting(), 3);

    // Verified in the queue's order (a turn for each client): each wait
    // ends with its verdict, and its place is free again.
    hall::Verification refused;
    refused.verdict = "not a recording";
    for (int n = 0; n < 5; ++n) {
        const std::optional<hall::Job> job = store->queue().take(std::chrono::seconds(30));
        ASSERT_TRUE(job);
        store->queue().finish(*job, refused);
    }
    for (std::thread& t : waiting) t.join();
    for (const Answer& verdict : verdicts) EXPECT_EQ(verdict.status, 400) << verdict.body;
    EXPECT_EQ(pipeline.waiting(), 0);
    EXPECT_EQ(pipeline.submission(third.body["id"]).body["state"], "refused");
}

// Once its transaction has committed, an upload is answered with where to
// ask for its verdict whatever befalls the database; before, 503.
TEST(Pipeline, AStoredUploadIsNotAnswered503) {
    TempFolder folder;
    FailingStore store(hall::openStore("hall.sqlite"));
    hall::Pipeline pipeline(store, {std::chrono::seconds(5), std::chrono::seconds(1)});
    store.failWrites = true;
    const Answer down = pipeline.submit("192.0.2.1", "Ada", "game a");
    EXPECT_EQ(down.status, 503) << down.body;
    store.failWrites = false;
    store.failReads = true;
    const Answer stored = pipeline.submit("192.0.2.1", "Ada", "game a");
    EXPECT_EQ(stored.status, 202) << stored.body;
    store.failReads = false;
    EXPECT_EQ(store.submission(stored.body["id"])->state, State::pending);
}

}  // namespace
