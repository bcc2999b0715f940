#include "MainThreadCall.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace
{

// One call handed to the main thread. It runs there at most once: from its posted event, or
// earlier from a wait that serves calls (WaitServingMainThreadCalls). Thrown away without
// having run (the application went away first), it releases the waiting thread with an error
// instead of leaving it waiting for ever.
class PendingCall
{
public:
    explicit PendingCall(const std::function<void()> &function)
        : fFunction(function)
    {
    }

    void Run()
    {
        if (fClaimed.exchange(true))
            return;
        std::exception_ptr error;
        try {
            fFunction();
        } catch (...) {
            error = std::current_exception();
        }
        Finish(error);
    }
    void Abandon()
    {
        if (fClaimed.exchange(true))
            return;
        Finish(std::make_exception_ptr(
            KvError(QStringLiteral("The main thread ended before running a call"))));
    }
    // The calling thread: waits for the end of the call and raises its error again.
    void Wait()
    {
        std::unique_lock<std::mutex> guard(fLock);
        fFinished.wait(guard, [this] { return fDone; });
        if (fFailure)
            std::rethrow_exception(fFailure);
    }

private:
    void Finish(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> guard(fLock);
        fFailure = std::move(error);
        fDone = true;
        fFinished.notify_one();
    }

    std::function<void()> fFunction;
    std::atomic<bool> fClaimed { false };
    std::mutex fLock;
    std::condition_variable fFinished;
    bool fDone = false;
    std::exception_ptr fFailure;
};

// The hand-over between the calling threads and the main thread uses standard mutexes and
// condition variables rather than Qt's blocking queued call, so that thread checkers see it.
// A caller queues and posts its call while holding this lock, and the main thread takes it
// before looking at a call, so everything the caller wrote is visible there.
std::mutex postingLock;
// Calls posted and not yet taken by the main thread; guarded by postingLock.
std::deque<std::shared_ptr<PendingCall>> pendingCalls;
// Wakes a main thread waiting in WaitServingMainThreadCalls; used with postingLock. Never
// destroyed: a reader that ended without being joined may have woken it last, and destroying
// it while the program exits would race with that wake-up.
std::condition_variable &mainThreadWake = *new std::condition_variable;

void Unqueue(const std::shared_ptr<PendingCall> &call)
{
    std::lock_guard<std::mutex> handover(postingLock);
    for (auto queued = pendingCalls.begin(); queued != pendingCalls.end(); ++queued) {
        if (*queued == call) {
            pendingCalls.erase(queued);
            return;
        }
    }
}

class CallEvent : public QEvent
{
public:
    explicit CallEvent(std::shared_ptr<PendingCall> call)
        : QEvent(Kind())
        , fCall(std::move(call))
    {
    }
    ~CallEvent() override { fCall->Abandon(); }
    static QEvent::Type Kind()
    {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    const std::shared_ptr<PendingCall> &Call() const { return fCall; }

private:
    std::shared_ptr<PendingCall> fCall;
};

// Runs the posted calls; it lives on the main thread.
class CallReceiver : public QObject
{
protected:
    bool event(QEvent *e) override
    {
        // The event was built and posted under this lock; taking it first makes what the
        // poster wrote visible here, also to a thread checker that cannot see Qt's queue.
        {
            std::lock_guard<std::mutex> handover(postingLock);
        }
        if (e->type() != CallEvent::Kind())
            return QObject::event(e);
        const std::shared_ptr<PendingCall> &call = static_cast<CallEvent *>(e)->Call();
        Unqueue(call);
        call->Run();
        return true;
    }
};

QObject *Receiver(QCoreApplication *app)
{
    static QObject *const receiver = [app] {
        auto *object = new CallReceiver;
        object->moveToThread(app->thread());
        return object;
    }();
    return receiver;
}

} // namespace

void RunOnMainThread(const std::function<void()> &function)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        function();
        return;
    }
    QObject *receiver = Receiver(app);
    auto call = std::make_shared<PendingCall>(function);
    {
        std::lock_guard<std::mutex> posting(postingLock);
        pendingCalls.push_back(call);
        QCoreApplication::postEvent(receiver, new CallEvent(call));
        mainThreadWake.notify_all();
    }
    call->Wait();
}

void WaitServingMainThreadCalls(const std::function<bool()> &done)
{
    std::unique_lock<std::mutex> lock(postingLock);
    for (;;) {
        while (!pendingCalls.empty()) {
            const std::shared_ptr<PendingCall> call = pendingCalls.front();
            pendingCalls.pop_front();
            lock.unlock();
            call->Run();
            lock.lock();
        }
        if (done())
            return;
        mainThreadWake.wait(lock);
    }
}

void WakeMainThreadWait()
{
    std::lock_guard<std::mutex> guard(postingLock);
    mainThreadWake.notify_all();
}
