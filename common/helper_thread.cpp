#include "common/helper_thread.hpp"

#include <algorithm>
#include <chrono>
#include <climits>

namespace torven {

namespace {

// How long the thread watches for work before it sleeps: long enough that the jobs and
// loops of one time step find it awake (waking a sleeping thread takes tens of
// microseconds), short enough that an idle run leaves the processor alone.
constexpr auto SPIN_TIME = std::chrono::microseconds(200);

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

void HelperThread::start()
{
    if (running()) return;
    stopping_ = false;
    thread_ = std::thread([this] { main_loop(); });
}

void HelperThread::stop() noexcept
{
    if (!running()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        requests_.fetch_add(1, std::memory_order_release);
        if (sleeping_) wake_.notify_one();
    }
    thread_.join();
}

long HelperThread::post(Job job, void* context)
{
    if (!running()) {
        job(context);
        done_.fetch_add(1, std::memory_order_relaxed);
        return posted_++;
    }
    if (posted_ - done_.load(std::memory_order_acquire) >= QUEUE) wait(posted_ - QUEUE);
    std::lock_guard lock(mutex_);
    queue_[posted_ % QUEUE] = {job, context};
    const long ticket = posted_++;
    requests_.fetch_add(1, std::memory_order_release);
    if (sleeping_) wake_.notify_one();
    return ticket;
}

void HelperThread::wait(long ticket)
{
    if (running() && done_.load(std::memory_order_acquire) <= ticket) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return done_.load(std::memory_order_acquire) > ticket; });
    }
    rethrow_failure();
}

void HelperThread::rethrow_failure()
{
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        std::swap(failure, failure_);
    }
    if (failure) std::rethrow_exception(failure);
}

bool HelperThread::take_chunks(std::exception_ptr& failure)
{
    for (;;) {
        const int c = next_chunk_.fetch_add(1, std::memory_order_relaxed);
        const long from = first_ + static_cast<long>(c) * chunk_;
        if (c < 0 || from > last_) return true;
        const int to = static_cast<int>(std::min<long>(last_, from + chunk_ - 1));
        try {
            for (int i = static_cast<int>(from); i <= to; ++i) call_(body_, i);
        } catch (...) {
            failure = std::current_exception();
            // No further calls: the loop ends with this failure.
            next_chunk_.store(INT_MIN, std::memory_order_relaxed);
            return false;
        }
    }
}

void HelperThread::run_loop(int first, int last, int chunk, Call call, void* body)
{
    {
        std::lock_guard lock(mutex_);
        call_ = call;
        body_ = body;
        first_ = first;
        last_ = last;
        chunk_ = std::max(1, chunk);
        next_chunk_.store(0, std::memory_order_relaxed);
        loop_open_ = true;
        requests_.fetch_add(1, std::memory_order_release);
        if (sleeping_) wake_.notify_one();
    }
    std::exception_ptr mine;
    take_chunks(mine);
    {
        std::lock_guard lock(mutex_);
        loop_open_ = false; // a thread still busy with a queued job will not join it now
    }
    // The thread's last chunk is short: wait for it without sleeping.
    while (in_loop_.load(std::memory_order_acquire)) cpu_relax();
    if (mine) std::rethrow_exception(mine);
    rethrow_failure();
}

void HelperThread::main_loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (loop_open_ && !in_loop_.load(std::memory_order_relaxed)) {
            in_loop_.store(true, std::memory_order_relaxed);
            loop_open_ = false; // joined once
            lock.unlock();
            std::exception_ptr failure;
            const bool ok = take_chunks(failure);
            lock.lock();
            if (!ok && !failure_) failure_ = failure;
            in_loop_.store(false, std::memory_order_release);
            continue;
        }
        if (taken_ < posted_) {
            const Queued q = queue_[taken_ % QUEUE];
            ++taken_;
            lock.unlock();
            std::exception_ptr failure;
            try {
                q.job(q.context);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !failure_) failure_ = failure;
            done_.fetch_add(1, std::memory_order_release);
            idle_.notify_all();
            continue;
        }
        if (stopping_) return;
        // Nothing to do: watch for a request a while before sleeping.
        const unsigned seen = requests_.load(std::memory_order_acquire);
        lock.unlock();
        bool woken = false;
        const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
        for (int k = 1; !woken; ++k) {
            cpu_relax();
            woken = requests_.load(std::memory_order_acquire) != seen;
            if (k % 64 == 0 && std::chrono::steady_clock::now() > until) break;
        }
        lock.lock();
        if (woken) continue;
        sleeping_ = true;
        wake_.wait(lock, [&] { return requests_.load(std::memory_order_acquire) != seen; });
        sleeping_ = false;
    }
}

} // namespace torven
