#include "hall/worker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "hall/log.h"

namespace hall {

namespace {

void removeAbandoned(const std::filesystem::path& temp) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temp, error)) {
        if (entry.path().filename().string().rfind("varmix-hall-server-", 0) != 0) continue;
        const int fd = ::open((entry.path() / "lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // A living process holds this lock, so the attempt fails at once and its folder stays. The
        // lock of a process that died is free, whatever way it ended.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) std::filesystem::remove_all(entry.path(), error);
        ::close(fd);
    }
}

// A stored verdict's line in the log: the submission, its entry when
// accepted, the name, the verdict, the score and the replay's CPU time,
// then its words. (The store counted it when it was stored.)
void tell(Queue& queue, const Job& job, const Verification& v) {
    VerdictLine line{job.sha256, job.id, 0, "", v.accepted, v.game.score, v.cpuMilliseconds, v.verdict};
    try {
        if (const std::optional<Submission> s = queue.submission(job.id)) {
            line.entry = s->entryId;
            line.name = s->name;
            line.words = s->verdict;
            line.accepted = s->state == Submission::State::accepted;
        }
    } catch (const std::exception&) {
        // The line goes out without them.
    }
    logVerdict(line);
}

// What became of a job, for the operator.
void report(Queue& queue, const Job& job, const Verification& v, Queue::Finished finished) {
    const std::string which = job.sha256 + " (submission " + std::to_string(job.id) + ")";
    if (finished == Queue::Finished::lost) {
        logMessage("lost the lease of " + which + ": " + v.verdict);
    } else if (finished == Queue::Finished::again) {
        logMessage("the replay of " + which + " was stopped from outside (" + v.verdict + "): trying again");
    } else {
        if (v.hallFault)
            logMessage("cannot verify " + which + ": its replay was stopped from outside " +
                       std::to_string(job.attempts) + " times (" + v.verdict +
                       "); refused. Look at the machine's memory and at what kills its processes");
        tell(queue, job, v);
    }
}

void work(Queue& queue, const WorkerOptions& options, const StopFlag& stop, const std::string& program,
          const std::string& scratch) {
    bool reported = false;  // the database's fault, said once until it passes
    while (!stop.isSet()) {
        std::optional<Job> job;
        const std::uint64_t seen = queue.workSeen();
        try {
            job = queue.take(options.lease);
            reported = false;
        } catch (const std::exception& e) {
            if (!reported) logMessage(std::string("worker: ") + e.what());
            reported = true;
            stop.pause(std::chrono::seconds(1));
            continue;
        }
        if (!job) {
            queue.awaitWork(seen, options.idle);
            continue;
        }
        Verification v;
        const auto replayStarted = std::chrono::steady_clock::now();
        try {
            v = options.verify ? options.verify(job->recording)
                               : verifyInChild(program, scratch, job->recording, Limits{}, replaySeconds);
        } catch (const std::exception& e) {
            // Left to its lease: another worker, or this one, tries again.
            logMessage("cannot verify " + job->sha256 + ": " + e.what());
            stop.pause(std::chrono::seconds(1));
            continue;
        }
        v.wallMicroseconds =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - replayStarted)
                .count();
        v.version = VARMIX_VERSION;
        // The verdict is stored once: a worker that lost its lease stores
        // nothing, and a fault of the database leaves the job to its lease.
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                report(queue, *job, v, queue.finish(*job, v));
                break;
            } catch (const StoreUnwritable& e) {
                logMessage(std::string("worker: ") + e.what());
                stop.pause(std::chrono::seconds(1));
            }
        }
    }
}

}  // namespace

void StopFlag::set() {
    {
        // The flag changes under the mutex although it is atomic: otherwise it could be set
        // between a waiter's check and its sleep, and the notification would be lost.
        const std::lock_guard<std::mutex> hold(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void StopFlag::pause(std::chrono::milliseconds wait) const {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait_for(hold, wait, [this] { return set_.load(); });
}

void StopFlag::await() const {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return set_.load(); });
}

ScratchRoot::ScratchRoot() {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    // Done before this process makes its own folder, so it meets only those of others.
    removeAbandoned(temp);
    std::string pattern = (temp / "varmix-hall-server-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error(std::string("cannot make a folder to replay in: ") + std::strerror(errno));
    // Copied after mkdtemp, which has replaced the X's in the pattern with the real name.
    path_ = pattern;
    lock_ = ::open((path_ + "/lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot lock " + path_);
}

ScratchRoot::~ScratchRoot() {
    std::error_code ignored;
    // The lock is still held while the folder is removed, so no starting process tries to clear it
    // at the same time.
    std::filesystem::remove_all(path_, ignored);
    ::close(lock_);
}

void runWorkers(Queue& queue, const WorkerOptions& options, const StopFlag& stop) {
    const std::string program = replayProgram();
    const ScratchRoot scratch;
    std::vector<std::thread> workers;
    for (int i = 0; i < std::max(1, options.jobs); ++i)
        workers.emplace_back([&] { work(queue, options, stop, program, scratch.path()); });
    stop.await();
    queue.stopWork();
    for (std::thread& t : workers) t.join();
}

}  // namespace hall
