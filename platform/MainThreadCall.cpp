#include "MainThreadCall.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// The hand-over between the calling threads and the main thread uses standard mutexes and a
// condition variable rather than Qt's blocking queued call, so that thread checkers see it.
// A caller builds and posts its call while holding this lock, and the main thread takes it
// before looking at a posted call, so everything the caller wrote is visible there.
std::mutex postingLock;

// The result of one call, handed back to the waiting caller.
struct CallState {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
};

// The posted call. Deleted without having run (the application went away first), it releases
// the waiting thread with an error instead of leaving it waiting for ever.
class CallEvent : public QEvent {
public:
    CallEvent(std::shared_ptr<CallState> state, const std::function<void()> &function)
        : QEvent(Kind()), fState(std::move(state)), fFunction(function)
    {
    }
    ~CallEvent() override
    {
        if (!fRan)
            Finish(std::make_exception_ptr(
                KvError(QStringLiteral("The main thread ended before running a call"))));
    }
    static QEvent::Type Kind()
    {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    void Run()
    {
        fRan = true;
        std::exception_ptr error;
        try {
            fFunction();
        } catch (...) {
            error = std::current_exception();
        }
        Finish(error);
    }

private:
    void Finish(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> guard(fState->lock);
        fState->failure = error;
        fState->done = true;
        fState->finished.notify_one();
    }

    std::shared_ptr<CallState> fState;
    std::function<void()> fFunction;
    bool fRan = false;
};

// Runs the posted calls; it lives on the main thread.
class CallReceiver : public QObject {
protected:
    bool event(QEvent *e) override
    {
        { std::lock_guard<std::mutex> handover(postingLock); }
        if (e->type() != CallEvent::Kind())
            return QObject::event(e);
        static_cast<CallEvent *>(e)->Run();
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
    auto state = std::make_shared<CallState>();
    {
        std::lock_guard<std::mutex> posting(postingLock);
        QCoreApplication::postEvent(receiver, new CallEvent(state, function));
    }
    std::unique_lock<std::mutex> guard(state->lock);
    state->finished.wait(guard, [&] { return state->done; });
    if (state->failure)
        std::rethrow_exception(state->failure);
}
