#include "common/helper_thread.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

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

bool HelperThread::take_chunks(std::exception_ptr& failure, bool from_back)
{
    for (;;) {
        // The chunks left are [front, back): the caller takes them from the front, the
        // thread from the back, so that each thread mostly gets the same sections in
        // every loop, whose data it still holds in its own cache.
        std::uint64_t ends = chunks_left_.load(std::memory_order_relaxed);
        std::uint32_t front, back;
        do {
            front = static_cast<std::uint32_t>(ends);
            back = static_cast<std::uint32_t>(ends >> 32);
            if (front >= back) return true;
        } while (!chunks_left_.compare_exchange_weak(
            ends, from_back ? (static_cast<std::uint64_t>(back - 1) << 32 | front)
                            : (static_cast<std::uint64_t>(back) << 32 | (front + 1)),
            std::memory_order_relaxed));
        const long c = from_back ? back - 1 : front;
        const long from = first_ + c * chunk_;
        const int to = static_cast<int>(std::min<long>(last_, from + chunk_ - 1));
        try {
            for (int i = static_cast<int>(from); i <= to; ++i) call_(body_, i);
        } catch (...) {
            failure = std::current_exception();
            // No further calls: the loop ends with this failure.
            chunks_left_.store(0, std::memory_order_relaxed);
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
        const auto chunks = static_cast<std::uint64_t>((static_cast<long>(last_) - first_) / chunk_ + 1);
        chunks_left_.store(chunks << 32, std::memory_order_relaxed);
        loop_open_ = true;
        loop_waiting_.store(true, std::memory_order_relaxed);
        requests_.fetch_add(1, std::memory_order_release);
        if (sleeping_) wake_.notify_one();
    }
    std::exception_ptr mine;
    take_chunks(mine, false);
    {
        std::lock_guard lock(mutex_);
        loop_open_ = false; // a thread still busy with a queued job will not join it now
        loop_waiting_.store(false, std::memory_order_relaxed);
    }
    // The thread's last calls mostly take less time than waking from sleep would: wait for
    // them awake.
    while (in_loop_.load(std::memory_order_acquire)) cpu_relax();
    if (mine) std::rethrow_exception(mine);
    rethrow_failure();
}

void HelperThread::join_loop(std::unique_lock<std::mutex>& lock)
{
    in_loop_.store(true, std::memory_order_relaxed);
    loop_open_ = false; // joined once
    loop_waiting_.store(false, std::memory_order_relaxed);
    lock.unlock();
    std::exception_ptr failure;
    const bool ok = take_chunks(failure, true);
    lock.lock();
    if (!ok && !failure_) failure_ = failure;
    in_loop_.store(false, std::memory_order_release);
}

void HelperThread::serve_loop()
{
    if (!loop_waiting_.load(std::memory_order_relaxed) || std::this_thread::get_id() != thread_.get_id()) return;
    std::unique_lock lock(mutex_);
    if (loop_open_ && !in_loop_.load(std::memory_order_relaxed)) join_loop(lock);
}

void HelperThread::main_loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (loop_open_ && !in_loop_.load(std::memory_order_relaxed)) {
            join_loop(lock);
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
