#pragma once

#include <QString>
#include <sys/types.h>

// The kernel's view of a thread of this test program, so that a test can wait until the wait
// it means to interrupt has really begun.

// The calling thread's id.
pid_t CurrentThreadId();
// The id of this program's thread with the given name (cut to 15 characters), 0 when none.
pid_t ThreadNamed(const QString &name);
// Whether the thread is blocked in poll().
bool BlockedInPoll(pid_t thread);
// Whether the thread is blocked in a futex wait with a time limit: a timed condition wait.
bool BlockedInTimedWait(pid_t thread);
