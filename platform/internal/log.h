// The event log ($KIV_LOG): one UTF-8 line an event, for tests and for anyone
// checking the program from outside.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Appends one line; text is UTF-8 and has its line breaks written as "\n".
void LogEvent(std::string_view line);
// Whether events are written anywhere (the log file is open).
bool LogEnabled();
// Opens (truncating) the log file; an empty name closes it.
void OpenLog(const std::string& fileName);
// Line breaks (CR LF, LF, CR) become the two characters "\n".
std::string EscapeLineBreaks(std::string_view text);

}  // namespace plat
