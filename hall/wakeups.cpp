/*
 * Events become counts under one mutex: a wait sleeps only while the count equals the value it
 * noted earlier, so several events may end one wait together. A miss raises a number that both
 * kinds of wait compare, which ends them all. Verdicts are counted only for submissions that have
 * a live Watch.
 */
#include "hall/wakeups.h"

namespace hall {

void Wakeups::work() {
    std::lock_guard lock(mutex_);
    ++work_;
    workCv_.notify_all();
}

void Wakeups::verdict(std::int64_t id) {
    std::lock_guard lock(mutex_);
    const auto watched = watched_.find(id);
    // With no watch there is nobody to wake, and a later watch takes its own fresh ticket.
    if (watched == watched_.end()) return;
    ++watched->second.verdicts;
    verdictCv_.notify_all();
}

void Wakeups::missed() {
    std::lock_guard lock(mutex_);
    ++work_;
    ++misses_;
    workCv_.notify_all();
    verdictCv_.notify_all();
}

void Wakeups::stopWork() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    workCv_.notify_all();
}

std::uint64_t Wakeups::workSeen() {
    std::lock_guard lock(mutex_);
    return work_;
}

bool Wakeups::awaitWork(std::uint64_t seen, Clock::time_point until) {
    std::unique_lock lock(mutex_);
    return workCv_.wait_until(lock, until, [&] { return work_ != seen || stopped_; });
}

// Both counts only grow: their sum changes whenever either does.
std::uint64_t Wakeups::seenLocked(std::int64_t id) const { return watched_.at(id).verdicts + misses_; }

Wakeups::Watch::Watch(Wakeups& wakeups, std::int64_t id) : wakeups_(wakeups), id_(id) {
    std::lock_guard lock(wakeups_.mutex_);
    ++wakeups_.watched_[id].watches;
    seen_ = wakeups_.seenLocked(id);
}

Wakeups::Watch::~Watch() {
    std::lock_guard lock(wakeups_.mutex_);
    const auto watched = wakeups_.watched_.find(id_);
    // The last watch of a submission removes its entry, so the map does not grow with every
    // submission seen.
    if (--watched->second.watches == 0) wakeups_.watched_.erase(watched);
}

bool Wakeups::Watch::wait(Clock::time_point until) {
    std::unique_lock lock(wakeups_.mutex_);
    const bool woken = wakeups_.verdictCv_.wait_until(lock, until, [&] { return wakeups_.seenLocked(id_) != seen_; });
    // Renewed before returning, so that one verdict does not end the next wait as well.
    seen_ = wakeups_.seenLocked(id_);
    return woken;
}

}  // namespace hall
