#pragma once

// The kept sessions folder after a year of boards: how long "Открыть…" takes to show its list,
// and how long the program takes to start, with thousands of sessions kept.

namespace qor::bench {

// The rows; program: this executable, started again for each start measured.
void kept_session_rows(const char* program);
// The child started by the rows: the program's two windows with their keeper, as the program
// starts them, on the folder in $XDG_DATA_HOME; prints "ready MS" once the window stands.
int kept_sessions_child(int argc, char** argv);

} // namespace qor::bench
