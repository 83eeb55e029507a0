// The helper thread: queued jobs run in order and are waited for; a shared loop makes every
// call once, on either thread; a failure on the thread reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/helper_thread.hpp"

using torven::HelperThread;

namespace {

struct Log {
    std::vector<int> order;
    int next = 0;
};

void append_next(void* p)
{
    auto& log = *static_cast<Log*>(p);
    log.order.push_back(log.next++);
}

void fail_job(void*) { throw std::runtime_error("job failed"); }

TEST(HelperThread, QueuedJobsRunInOrderAndAreWaitedFor)
{
    for (const bool threaded : {false, true}) {
        HelperThread h;
        if (threaded) h.start();
        Log log;
        long last = -1;
        // More jobs than the queue holds: posting waits for room.
        for (int k = 0; k < 3000; ++k) last = h.post(append_next, &log);
        h.wait(last);
        ASSERT_EQ(log.order.size(), 3000u) << threaded;
        for (int k = 0; k < 3000; ++k) ASSERT_EQ(log.order[static_cast<std::size_t>(k)], k);
        // Jobs still queued at stop() run before the thread ends.
        for (int k = 0; k < 10; ++k) h.post(append_next, &log);
        h.stop();
        EXPECT_EQ(log.order.size(), 3010u);
        EXPECT_FALSE(h.running());
    }
}

TEST(HelperThread, AJobThatThrowsPassesItsExceptionToTheWaiter)
{
    HelperThread h;
    h.start();
    Log log;
    h.post(fail_job, nullptr);
    const long after = h.post(append_next, &log);
    EXPECT_THROW(h.wait(after), std::runtime_error);
    EXPECT_EQ(log.order.size(), 1u); // the jobs behind it still ran
    h.drain();                       // the failure was passed on once
    // Without the thread the job throws at once.
    HelperThread none;
    EXPECT_THROW(none.post(fail_job, nullptr), std::runtime_error);
}

TEST(HelperThread, ALoopMakesEveryCallOnceWhateverTheChunks)
{
    const struct {
        int first, last, chunk;
    } cases[] = {{1, 101, 4}, {1, 101, 1}, {3, 3, 4}, {1, 7, 8}, {5, 4, 2}, {1, 1000, 16}};
    for (const bool threaded : {false, true}) {
        HelperThread h;
        if (threaded) h.start();
        for (const auto& c : cases) {
            std::vector<std::atomic<int>> calls(1001);
            for (int repeat = 0; repeat < 50; ++repeat) {
                auto body = [&](int i) { calls[static_cast<std::size_t>(i)].fetch_add(1); };
                h.for_each(c.first, c.last, c.chunk, body);
            }
            for (int i = 0; i <= 1000; ++i) {
                const int expected = i >= c.first && i <= c.last ? 50 : 0;
                ASSERT_EQ(calls[static_cast<std::size_t>(i)].load(), expected)
                    << "index " << i << " of " << c.first << ".." << c.last << " by " << c.chunk << ", thread "
                    << threaded;
            }
        }
    }
}

TEST(HelperThread, TheThreadTakesPartInALongLoop)
{
    HelperThread h;
    h.start();
    const auto main_id = std::this_thread::get_id();
    std::atomic<int> on_helper{0};
    // Calls slow enough that the thread, woken at the start, gets some of them.
    auto body = [&](int) {
        if (std::this_thread::get_id() != main_id) on_helper.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    h.for_each(1, 400, 2, body);
    EXPECT_GT(on_helper.load(), 0);
}

struct BusyJob {
    HelperThread* helper = nullptr;
    std::atomic<bool> started{false}, stop{false};
};

// A long job that offers the thread to open loops between its pieces.
void busy_serving(void* p)
{
    auto& job = *static_cast<BusyJob*>(p);
    job.started = true;
    while (!job.stop) job.helper->serve_loop();
}

TEST(HelperThread, ALongJobLetsTheThreadTakePartInALoopOpenedMeanwhile)
{
    HelperThread h;
    h.start();
    BusyJob job;
    job.helper = &h;
    const long ticket = h.post(busy_serving, &job);
    while (!job.started) std::this_thread::yield();
    const auto main_id = std::this_thread::get_id();
    std::atomic<int> on_helper{0}, calls{0};
    auto body = [&](int) {
        calls.fetch_add(1);
        if (std::this_thread::get_id() != main_id) on_helper.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    h.for_each(1, 200, 1, body);
    job.stop = true;
    h.wait(ticket);
    EXPECT_EQ(calls.load(), 200);
    EXPECT_GT(on_helper.load(), 0);
    // Outside a job of the thread, serving does nothing.
    h.serve_loop();
}

TEST(HelperThread, ALoopCallThatThrowsEndsTheLoopAndPassesOn)
{
    for (const bool threaded : {false, true}) {
        HelperThread h;
        if (threaded) h.start();
        std::atomic<int> made{0};
        auto body = [&](int i) {
            made.fetch_add(1);
            if (i == 37) throw std::out_of_range("call 37");
        };
        EXPECT_THROW(h.for_each(1, 2000, 3, body), std::out_of_range) << threaded;
        EXPECT_LT(made.load(), 2000);
        // The next loop runs in full.
        std::atomic<int> all{0};
        auto count = [&](int) { all.fetch_add(1); };
        h.for_each(1, 500, 3, count);
        EXPECT_EQ(all.load(), 500);
    }
}

} // namespace
