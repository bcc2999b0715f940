#pragma once

#include <functional>

// Runs a function on the application's main thread and waits for it to finish.
// Called from the main thread itself, the function runs at once. An exception raised by
// the function is raised again in the calling thread. Requires a QCoreApplication.
void RunOnMainThread(const std::function<void()> &function);

// Main thread only: waits until done() holds, running meanwhile the calls that other threads
// hand over through RunOnMainThread, so a thread that is inside such a call can go on and
// end. No event loop runs, so nothing else happens meanwhile and an application quit asked
// for before or during the wait cannot cut it short. done() is checked again after every call
// and after every WakeMainThreadWait(); it runs under a lock, so it must only read state.
void WaitServingMainThreadCalls(const std::function<bool()> &done);

// Any thread: makes WaitServingMainThreadCalls check its condition again. Call it after
// changing what the condition reads.
void WakeMainThreadWait();
