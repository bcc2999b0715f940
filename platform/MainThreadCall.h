#pragma once

#include <functional>

// Runs a function on the application's main thread and waits for it to finish.
// Called from the main thread itself, the function runs at once. An exception raised by
// the function is raised again in the calling thread. Requires a QCoreApplication.
void RunOnMainThread(const std::function<void()> &function);
