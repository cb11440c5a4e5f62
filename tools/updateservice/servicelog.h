// The reference service's log: whole lines on stderr. Connections are served
// on several threads at once; each line goes out in one write under a lock, so
// the lines of concurrent requests never interleave.
#pragma once

#include <string>

// Writes text followed by a line feed.
void writeLogLine(const std::string &text);
