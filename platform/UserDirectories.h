#pragma once

#include <QString>

// The per-user base directories where a program keeps what it writes as it runs (state) and
// what the user configures; a program adds a folder of its own name below them.
// Linux: $XDG_STATE_HOME (default ~/.local/state) and $XDG_CONFIG_HOME (default ~/.config).
// Windows: the user's local application data folder for both.
QString UserStateDirectory();
QString UserConfigDirectory();
