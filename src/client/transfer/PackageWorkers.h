#pragma once

#include <QThreadPool>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace dravik {

// The threads that build packages and open downloaded ones while the cycles' thread reads and
// stores rows and the transfer lane transfers: as many as the machine has cores. A task reads
// and writes only its own inputs and files (no database, no session, no log); its result, or
// the exception it raised, is taken from its future on the cycles' thread, in the cycle's own
// order.
class PackageWorkers
{
public:
    PackageWorkers();
    // Waits for the tasks still running.
    ~PackageWorkers();
    PackageWorkers(const PackageWorkers &) = delete;
    PackageWorkers &operator=(const PackageWorkers &) = delete;

    int size() const;

    // Waits until every task has ended and let go of what it held. A worker lets go of its
    // task only after the result is ready, so a future dropped untaken once it was merely
    // ready could leave its result (a package and its folder's lease) to be freed on the
    // worker, after the job's folders are gone: drop such futures only after this.
    void waitForDone();

    // Runs work on a worker; ended, if given, is called there once the result is ready.
    template<class Work>
    std::future<std::invoke_result_t<Work>> run(Work work, std::function<void()> ended = {})
    {
        using Result = std::invoke_result_t<Work>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> result = task->get_future();
        // The task goes before the call, so what it held is freed on its worker.
        m_pool->start([task = std::move(task), ended = std::move(ended)]() mutable {
            (*task)();
            task.reset();
            if (ended)
                ended();
        });
        return result;
    }

private:
    std::unique_ptr<QThreadPool> m_pool;
};

} // namespace dravik
