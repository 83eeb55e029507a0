#pragma once
// A second thread for a run on a machine of two processors: it takes jobs queued by the
// main computation (the rows of a time-series file) and shares loops over independent
// sections with it. Without the thread every job and every loop runs at once on the
// caller, in order, so a run gives the same results on one thread as on two.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace torven {

class HelperThread {
public:
    using Job = void (*)(void* context);

    HelperThread() = default;
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;
    ~HelperThread() { stop(); }

    // Starts the thread (once; a second call does nothing).
    void start();
    // Runs what is still queued, then ends the thread. A failure of a job not yet taken up
    // by wait() or drain() is dropped: stop() is also the clean-up of a run already ending.
    void stop() noexcept;
    bool running() const { return thread_.joinable(); }

    // Queues job(context) behind those queued before; returns its ticket. Without the
    // thread the job runs at once. A full queue waits for its oldest job.
    long post(Job job, void* context);
    // Returns once the job of the ticket, and every job before it, has run; a job that
    // threw passes its exception on here.
    void wait(long ticket);
    // Returns once every queued job has run.
    void drain() { wait(posted_ - 1); }

    // Called by a long job between its pieces: takes part in a loop the caller has opened
    // meanwhile, so that the loop need not wait for the job to end.
    void serve_loop();

    // body(i) for every i from first to last, handed out in chunks of `chunk` to the caller
    // and the thread; returns when every call has returned. The calls must be independent.
    // The first exception of a call passes on, once no call is running any more.
    template <class Body>
    void for_each(int first, int last, int chunk, Body& body)
    {
        if (!running() || last - first < chunk) {
            for (int i = first; i <= last; ++i) body(i);
            return;
        }
        run_loop(first, last, chunk, [](void* b, int i) { (*static_cast<Body*>(b))(i); }, &body);
    }

private:
    using Call = void (*)(void* body, int i);
    static constexpr int QUEUE = 1024; // jobs waiting at most

    void main_loop();
    // Joins the open loop (with the lock held, released while the calls run).
    void join_loop(std::unique_lock<std::mutex>& lock);
    void run_loop(int first, int last, int chunk, Call call, void* body);
    // Calls of the open loop until none is left; false when one threw (kept in `failure`).
    bool take_chunks(std::exception_ptr& failure, bool from_back);
    void rethrow_failure();

    std::mutex mutex_;
    std::condition_variable wake_; // the thread waits here for work
    std::condition_variable idle_; // the caller waits here for a job to finish
    bool sleeping_ = false;        // the thread waits on wake_
    bool stopping_ = false;
    std::atomic<unsigned> requests_{0}; // bumped on every post and loop, watched while spinning

    struct Queued {
        Job job = nullptr;
        void* context = nullptr;
    };
    Queued queue_[QUEUE];
    long posted_ = 0;             // jobs queued so far (the next ticket)
    long taken_ = 0;              // jobs the thread has started
    std::atomic<long> done_{0};   // jobs finished
    std::exception_ptr failure_;  // of a job or a loop call on the thread, under mutex_

    // The loop being shared.
    Call call_ = nullptr;
    void* body_ = nullptr;
    int first_ = 0, last_ = 0, chunk_ = 1;
    std::atomic<std::uint64_t> chunks_left_{0}; // back << 32 | front: chunks [front, back) not yet taken
    bool loop_open_ = false;              // the thread may still join it, under mutex_
    std::atomic<bool> loop_waiting_{false}; // a loop is open that the thread has not joined
    std::atomic<bool> in_loop_{false};    // the thread is making calls of it

    std::thread thread_;
};

} // namespace torven
