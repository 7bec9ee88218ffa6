#include "CycleWorker.h"

#include "CycleContext.h"
#include "RunLoggingFailure.h"
#include "SchemaUpgrade.h"
#include "TransferCycle.h"

#include <QTimer>
#include <memory>
#include <utility>

namespace dravik {

CycleWorker::CycleWorker(TransferCycle &cycle, CycleRun runCycle, QObject *parent)
    : QObject(parent)
    , m_cycle(cycle)
    , m_runCycle(std::move(runCycle))
{
    m_thread.setObjectName(QStringLiteral("ciclo"));
    m_threadContext = new QObject;
    m_threadContext->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_threadContext, &QObject::deleteLater);
    m_thread.start();
}

CycleWorker::~CycleWorker()
{
    // The end procedure has already given the jobs their time; what is left of them must
    // still finish before the objects they use go.
    for (int jobs = m_running; jobs != 0; jobs = m_running)
        m_running.wait(jobs);
    m_thread.quit();
    m_thread.wait();
}

void CycleWorker::runOnThread(std::function<void()> job)
{
    ++m_queued;
    ++m_running;
    QMetaObject::invokeMethod(
        m_threadContext,
        [this, job = std::move(job)] {
            runLoggingFailure(job);
            // Told to the window's thread while this object surely lives: the end waits for
            // the count below.
            QMetaObject::invokeMethod(this, &CycleWorker::jobEnded, Qt::QueuedConnection);
            --m_running;
            m_running.notify_all();
        },
        Qt::QueuedConnection);
}

void CycleWorker::jobEnded()
{
    if (--m_queued == 0)
        emit idle();
}

void CycleWorker::startCycle(const CyclePlan &plan)
{
    m_cycleBusy = true;
    // Whatever a check found before this cycle is out of date once it has run.
    ++m_cycleGeneration;
    m_pendingSeen = false;
    runOnThread([this, plan] {
        CycleOutcome outcome = CycleOutcome::Completed;
        runLoggingFailure([&] { outcome = m_runCycle(plan); });
        m_cycleBusy = false;
        QMetaObject::invokeMethod(
            this, [this, outcome] { emit cycleEnded(outcome); }, Qt::QueuedConnection);
    });
}

bool CycleWorker::pendingFilesSeen()
{
    if (!m_pendingCheckRunning) {
        m_pendingCheckRunning = true;
        const int generation = m_cycleGeneration;
        // The copy is taken here, on the window's thread, where the configuration window
        // writes.
        runOnThread([this, generation, settings = CycleSettings::FromGlobals()] {
            bool pending = false;
            runLoggingFailure([&] {
                CycleContext context(settings);
                pending = m_cycle.PendingFilesExist(context);
            });
            QMetaObject::invokeMethod(
                this,
                [this, pending, generation] {
                    m_pendingCheckRunning = false;
                    if (generation == m_cycleGeneration)
                        m_pendingSeen = pending;
                },
                Qt::QueuedConnection);
        });
    }
    return m_pendingSeen;
}

void CycleWorker::upgradeSchema()
{
    runOnThread([settings = CycleSettings::FromGlobals()] {
        CycleContext context(settings);
        UpgradeDatabaseSchema(context);
    });
}

void CycleWorker::whenIdle(std::chrono::milliseconds limit, std::function<void(bool idle)> then)
{
    if (!busy()) {
        then(true);
        return;
    }
    // Whichever comes first, the last job's end or the limit, answers; the other finds the
    // answer given.
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(then));
    auto *deadline = new QTimer(this);
    deadline->setSingleShot(true);
    auto ended = std::make_shared<QMetaObject::Connection>();
    const auto answer = [this, pending, deadline, ended](bool idle) {
        if (!*pending)
            return;
        const std::function<void(bool)> then = std::exchange(*pending, {});
        disconnect(*ended);
        deadline->deleteLater();
        then(idle);
    };
    *ended = connect(this, &CycleWorker::idle, this, [answer] { answer(true); });
    connect(deadline, &QTimer::timeout, this, [this, answer] { answer(!busy()); });
    deadline->start(limit);
}

} // namespace dravik
