#pragma once

// An advisory lock that marks an open file as being written by its holder: other programs may
// still read the file, and one that asks for the same lock (another log handler, here or in
// another process) is refused. The lock ends when the file is closed or the process ends.
// Returns false when another open file holds the lock.
bool LockForWriting(int ADescriptor);
