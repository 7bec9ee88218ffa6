#pragma once

#include "CyclePlan.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>

namespace dravik {

class TransferCycle;

// The cycles' thread and its jobs: a cycle, the question "are rows pending?" and the schema
// upgrade, queued by the window and run one at a time, each from a copy of the settings taken
// when it was queued. The worker itself lives on the window's thread: it is driven from there,
// answers there without ever waiting, and says there when a cycle has ended and when its last
// job has (idle).
class CycleWorker final : public QObject
{
    Q_OBJECT

public:
    // What a cycle job runs (the scheduler's cycle frame), and the steps whose pending question
    // it asks.
    using CycleRun = std::function<CycleOutcome(const CyclePlan &plan)>;
    CycleWorker(TransferCycle &cycle, CycleRun runCycle, QObject *parent = nullptr);
    // Waits for the jobs queued or running: what they use must not go before them.
    ~CycleWorker() override;
    CycleWorker(const CycleWorker &) = delete;
    CycleWorker &operator=(const CycleWorker &) = delete;

    // Runs the cycle on the thread; cycleEnded reports its outcome.
    void startCycle(const CyclePlan &plan);
    // The answer to "are rows pending?" as the thread last found it; asks it again when no
    // question is open. Whatever a check found before a cycle is dropped once it has run.
    bool pendingFilesSeen();
    // The schema upgrade, on the thread.
    void upgradeSchema();

    bool cycleRunning() const { return m_cycleBusy; }
    // Whether a job is queued or running.
    bool busy() const { return m_queued != 0; }
    // then(true) once no job is queued or running (at once when none is), or then(false) when
    // limit passes first; the window goes on serving its events meanwhile.
    void whenIdle(std::chrono::milliseconds limit, std::function<void(bool idle)> then);

signals:
    void cycleEnded(CycleOutcome outcome);
    // The last job queued has ended.
    void idle();

private:
    void runOnThread(std::function<void()> job);
    void jobEnded();

    TransferCycle &m_cycle;
    CycleRun m_runCycle;
    QThread m_thread;
    QObject *m_threadContext = nullptr; // lives on m_thread
    // Jobs queued or running: the count of the window's thread, and the count the end waits
    // for, which a job lowers only after its last use of this object.
    int m_queued = 0;
    std::atomic<int> m_running {0};
    std::atomic<bool> m_cycleBusy {false};
    // The pending question: open or not, its last answer, and the cycle it belongs to.
    bool m_pendingCheckRunning = false;
    bool m_pendingSeen = false;
    int m_cycleGeneration = 0;
};

} // namespace dravik
