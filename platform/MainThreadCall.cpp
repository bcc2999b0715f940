#include "MainThreadCall.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// The hand-over between the calling thread and the main thread. It waits on a standard
// mutex and condition variable rather than Qt's blocking queued call, so that thread checkers
// see the hand-over.
struct CallState {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;

    void Finish(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> guard(lock);
        failure = error;
        done = true;
        finished.notify_one();
    }
};

// Owned by the posted call: if the call is dropped without running (the application went
// away first), the waiting thread is released with an error instead of waiting for ever.
struct PostedCall {
    std::shared_ptr<CallState> state;
    std::function<void()> function;
    bool ran = false;

    ~PostedCall()
    {
        if (!ran)
            state->Finish(std::make_exception_ptr(
                KvError(QStringLiteral("The main thread ended before running a call"))));
    }
    void Run()
    {
        ran = true;
        std::exception_ptr error;
        try {
            function();
        } catch (...) {
            error = std::current_exception();
        }
        state->Finish(error);
    }
};

} // namespace

void RunOnMainThread(const std::function<void()> &function)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        function();
        return;
    }
    auto state = std::make_shared<CallState>();
    auto call = std::make_shared<PostedCall>();
    call->state = state;
    call->function = function;
    QMetaObject::invokeMethod(app, [call] { call->Run(); }, Qt::QueuedConnection);
    call.reset();

    std::unique_lock<std::mutex> guard(state->lock);
    state->finished.wait(guard, [&] { return state->done; });
    if (state->failure)
        std::rethrow_exception(state->failure);
}
