#include "engine/WorkerPool.h"

#include <algorithm>
#include <exception>

namespace {

// The pool whose job this thread is running, and its worker index there, so
// that a job that calls Run of the same pool runs the inner items itself.
struct InsideJob {
    const WorkerPool* pool = nullptr;
    int worker = 0;
};
thread_local InsideJob t_inside;

struct InsideGuard {
    InsideJob kept;
    InsideGuard(const WorkerPool* pool, int worker) : kept(t_inside) {
        t_inside.pool = pool;
        t_inside.worker = worker;
    }
    ~InsideGuard() { t_inside = kept; }
};

} // namespace

WorkerPool::WorkerPool(int threads, StartThread start)
    : size_(std::min(
          64, threads > 0 ? threads
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))),
      start_(std::move(start)) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

int WorkerPool::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return 1 + static_cast<int>(workers_.size());
}

void WorkerPool::startWorkers() {
    if (startFailed_)
        return;
    while (static_cast<int>(workers_.size()) + 1 < size_) {
        const int worker = static_cast<int>(workers_.size()) + 1;
        std::function<void()> body = [this, worker] { loop(worker); };
        try {
            std::thread t = start_ ? start_(std::move(body)) : std::thread(std::move(body));
            std::lock_guard<std::mutex> lock(mutex_);
            workers_.push_back(std::move(t));
        } catch (const std::exception&) {
            // Out of threads (or memory): the ones that started do the work,
            // and no later run asks again.
            startFailed_ = true;
            return;
        }
    }
}

void WorkerPool::Run(int items, bool parallel, const std::function<void(int, int)>& job) {
    if (items <= 0)
        return;
    if (t_inside.pool == this || !parallel || size_ < 2 || items < 2) {
        const int worker = t_inside.pool == this ? t_inside.worker : 0;
        for (int i = 0; i < items; ++i)
            job(worker, i);
        return;
    }
    std::lock_guard<std::mutex> oneCaller(callerMutex_);
    startWorkers();
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    items_ = items;
    next_ = 0;
    error_ = nullptr;
    ++generation_;
    if (!workers_.empty())
        wake_.notify_all();
    work(lock, 0);
    // Every item is claimed (or one threw): wait until the threads that are
    // still running one have left.
    idle_.wait(lock, [this] { return busy_ == 0; });
    // A worker that wakes only now finds nothing to claim and never touches
    // the job.
    job_ = nullptr;
    items_ = 0;
    next_ = 0;
    std::exception_ptr error = error_;
    error_ = nullptr;
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

void WorkerPool::work(std::unique_lock<std::mutex>& lock, int worker) {
    ++busy_;
    const std::function<void(int, int)>* job = job_;
    InsideGuard inside(this, worker);
    while (!error_ && next_ < items_) {
        const int item = next_++;
        lock.unlock();
        try {
            (*job)(worker, item);
        } catch (...) {
            lock.lock();
            if (!error_)
                error_ = std::current_exception();
            continue;
        }
        lock.lock();
    }
    if (--busy_ == 0)
        idle_.notify_all();
}

void WorkerPool::loop(int worker) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_)
            return;
        seen = generation_;
        work(lock, worker);
    }
}
