#pragma once

#include <QString>

// The per-user base directories where a program keeps what it writes as it runs (state) and
// what the user configures; a program adds a folder of its own name below them.
// Linux: $XDG_STATE_HOME (default ~/.local/state) and $XDG_CONFIG_HOME (default ~/.config).
// Windows: the user's local application data folder for both.
QString UserStateDirectory();
QString UserConfigDirectory();
// Where a program keeps files that live as long as it runs (locks). Linux: $XDG_RUNTIME_DIR
// when it is a directory of the user's own that nobody else may write to (a service
// manager's runtime directory of mode 0755 counts), otherwise Qt's choice.
QString UserRuntimeDirectory();
