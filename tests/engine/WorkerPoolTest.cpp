// The worker pool that the stamp and the cell refresh share: every item once,
// one caller at a time, exceptions from any thread reach the caller only after
// every thread has left the job, missing threads are done without, and a
// waiting caller sleeps.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/WorkerPool.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls cond until it holds or the (generous) limit has passed.
bool WaitFor(const std::function<bool()>& cond,
             std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() > end)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The scheduler's state of a thread of this process: 'R' running or ready,
// 'S' asleep.
char ThreadState(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

} // namespace

TEST(WorkerPool, EveryItemOnceOnOneThreadPerIndex) {
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        WorkerPool pool(threads);
        EXPECT_EQ(pool.Size(), threads);
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> ran(500);
            std::vector<std::atomic<int>> usingIndex(static_cast<size_t>(threads));
            std::atomic<bool> shared{false}, badIndex{false};
            pool.Run(500, true, [&](int worker, int item) {
                if (worker < 0 || worker >= threads) {
                    badIndex = true;
                    return;
                }
                if (usingIndex[static_cast<size_t>(worker)].fetch_add(1) != 0)
                    shared = true;
                ran[static_cast<size_t>(item)].fetch_add(1);
                usingIndex[static_cast<size_t>(worker)].fetch_sub(1);
            });
            for (const auto& r : ran)
                ASSERT_EQ(r.load(), 1);
            EXPECT_FALSE(shared);
            EXPECT_FALSE(badIndex);
        }
    }
}

TEST(WorkerPool, OneCallerAtATimeAndNestedRunsStayOnTheirThread) {
    WorkerPool pool(3);
    std::atomic<int> active[2] = {{0}, {0}};
    std::atomic<bool> overlapped{false};
    std::atomic<int> total{0};
    auto caller = [&](int c) {
        for (int round = 0; round < 40; ++round) {
            pool.Run(64, true, [&](int, int) {
                active[c].fetch_add(1);
                if (active[1 - c].load() != 0)
                    overlapped = true;
                total.fetch_add(1);
                active[c].fetch_sub(1);
            });
        }
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(total.load(), 2 * 40 * 64);

    // A job that runs a job of its own on the same pool.
    std::atomic<int> inner{0};
    std::atomic<bool> moved{false};
    pool.Run(8, true, [&](int, int) {
        const std::thread::id self = std::this_thread::get_id();
        pool.Run(4, true, [&](int, int) {
            if (std::this_thread::get_id() != self)
                moved = true;
            inner.fetch_add(1);
        });
    });
    EXPECT_EQ(inner.load(), 32);
    EXPECT_FALSE(moved);
}

TEST(WorkerPool, AThrowOnTheCallerWaitsForEveryWorkerToLeave) {
    WorkerPool pool(3);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> workersIn{0};
    std::atomic<bool> caught{false}, sawWorker{false};
    std::atomic<int> started{0};
    try {
        pool.Run(64, true, [&](int, int) {
            if (std::this_thread::get_id() == caller) {
                // Only once a worker is inside the job.
                sawWorker = WaitFor([&] { return workersIn.load() > 0; });
                throw std::runtime_error("caller");
            }
            started.fetch_add(1);
            workersIn.fetch_add(1);
            // Stay until the caller has caught its exception, or a while:
            // a pool that lets the caller go early is caught in the act.
            const auto end = Clock::now() + std::chrono::milliseconds(300);
            while (!caught && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            workersIn.fetch_sub(1);
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        const int stillIn = workersIn.load();
        caught = true;
        EXPECT_STREQ(e.what(), "caller");
        EXPECT_TRUE(sawWorker);
        EXPECT_EQ(stillIn, 0) << "a worker was still in the job";
    }
    // The run stopped: the workers took a few items each, not all that were left.
    EXPECT_LT(started.load(), 32);
    // The pool goes on working.
    std::atomic<int> ran{0};
    pool.Run(50, true, [&](int, int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 50);
}

TEST(WorkerPool, AThrowOnAWorkerReachesTheCaller) {
    WorkerPool pool(2);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> workerThrew{false};
    std::atomic<bool> waited{false};
    EXPECT_THROW(pool.Run(16, true,
                          [&](int, int) {
                              if (std::this_thread::get_id() != caller) {
                                  workerThrew = true;
                                  throw std::logic_error("worker");
                              }
                              // Leave the rest to the worker.
                              waited = WaitFor([&] { return workerThrew.load(); });
                          }),
                 std::logic_error);
    EXPECT_TRUE(waited);
    std::atomic<int> ran{0};
    pool.Run(50, true, [&](int, int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 50);
}

TEST(WorkerPool, APoolThatCannotStartAllItsThreadsWorksWithThoseItHas) {
    for (int startable : {0, 1}) {
        SCOPED_TRACE(startable);
        int started = 0;
        WorkerPool pool(4, [&](std::function<void()> body) {
            if (started >= startable)
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        });
        for (int round = 0; round < 3; ++round) {
            std::vector<std::atomic<int>> ran(200);
            EXPECT_NO_THROW(pool.Run(200, true, [&](int worker, int item) {
                EXPECT_LT(worker, 4);
                ran[static_cast<size_t>(item)].fetch_add(1);
            }));
            for (const auto& r : ran)
                ASSERT_EQ(r.load(), 1);
        }
        EXPECT_EQ(pool.Running(), 1 + startable);
        EXPECT_EQ(pool.Size(), 4);
    }
}

TEST(WorkerPool, AWaitingCallerSleeps) {
    WorkerPool pool(2);
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = false;
    std::atomic<long> callerTid{0};
    std::atomic<bool> callerItemDone{false}, workerIn{false};
    std::thread caller([&] {
        callerTid = static_cast<long>(::syscall(SYS_gettid));
        const std::thread::id self = std::this_thread::get_id();
        pool.Run(2, true, [&](int, int) {
            if (std::this_thread::get_id() == self) {
                // Hold the first item until a worker has the second.
                WaitFor([&] { return workerIn.load(); });
                callerItemDone = true;
                return;
            }
            workerIn = true;
            std::unique_lock<std::mutex> lock(gateMutex);
            gate.wait(lock, [&] { return open; });
        });
    });
    ASSERT_TRUE(WaitFor([&] { return callerItemDone.load(); }));
    ASSERT_TRUE(workerIn.load());
    // With nothing left to do but wait for the worker, the caller sleeps.
    EXPECT_TRUE(WaitFor([&] { return ThreadState(callerTid) == 'S'; }))
        << "the caller never slept: state " << ThreadState(callerTid);
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gate.notify_all();
    caller.join();
}
