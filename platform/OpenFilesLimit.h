#pragma once

#include <QtGlobal>

// Raises the process's soft limit of open files to its hard limit, so that the number of
// connections the program may hold is the one the system or the service manager grants, and
// returns the limit in force afterwards (the soft limit).
quint64 RaiseOpenFilesLimit();
