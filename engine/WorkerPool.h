// A small pool of threads that share the items of one job at a time: the CPU
// stamp's bands of rows and the stock block's cell refresh. The stock block
// owns one and lends it to both.
//
// What a caller can count on:
// - One caller at a time. A second thread that calls Run while a run is under
//   way waits until that run has ended. A job that calls Run of its own pool
//   again runs the inner job's items on its own thread.
// - Every item runs exactly once (or not at all once an item has thrown), on
//   the calling thread or on a worker; the caller takes items too, so a run
//   never waits for a worker that has not woken up yet.
// - An exception thrown by an item on any thread stops the run: no further
//   item starts, and once every thread has left the job (nothing of it runs
//   any more, so its objects may go), Run throws the first exception on the
//   caller's thread.
// - A pool that cannot start all its threads works with those it has; with
//   none, the caller runs every item.
// - Waiting blocks on condition variables: neither the caller nor an idle
//   worker spins.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // Starts one worker thread with the given body; throws (std::system_error)
    // when the thread cannot be had. Tests replace it.
    using StartThread = std::function<std::thread(std::function<void()>)>;

    // threads counts the caller: 0 means one per core, at most 64. The
    // workers start with the first run that shares its work, so a pool that
    // is never asked to share costs no threads.
    explicit WorkerPool(int threads = 0, StartThread start = nullptr);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Threads asked for, the caller included. Worker indices are below it.
    int Size() const { return size_; }
    // Threads that take items now: the caller and the workers that started.
    int Running() const;

    // Calls job(worker, item) for items 0 .. items - 1, each once, in any
    // order. worker tells the thread (0 is the caller; no two threads share
    // an index at once), for per-thread scratch. Without parallel, or with
    // fewer than two items, the caller runs them all in order.
    void Run(int items, bool parallel, const std::function<void(int, int)>& job);

private:
    void startWorkers();
    // Claims and runs items of the current job until none is left or one has
    // thrown.
    void work(std::unique_lock<std::mutex>& lock, int worker);
    void loop(int worker);

    const int size_;
    StartThread start_;
    std::vector<std::thread> workers_;
    bool startFailed_ = false;
    // One caller at a time.
    std::mutex callerMutex_;
    // Everything below is guarded by mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    const std::function<void(int, int)>* job_ = nullptr;
    int items_ = 0;
    int next_ = 0;
    // Threads inside the current job.
    int busy_ = 0;
    std::uint64_t generation_ = 0;
    std::exception_ptr error_;
    bool stop_ = false;
};
