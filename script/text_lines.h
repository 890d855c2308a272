// Text lines and choice lines of the interpreter (RunTextLine, RunChoiceLine
// and RunEmptyLine are declared with the line step in script/line_step.h).
#pragma once

// Expands a stored text line into g_pOutputBuffer at the main frame's
// outCursor and puts outCursor back to the buffer's start, as a message line
// does but without counting, window changes, page mark, backlog or
// hand-over: the speaker name goes to g_szSpeakerName only, and "\s"
// variables are the main frame's. Used to rebuild the message of a loaded
// game.
void ExpandTextMarkup(const char* text);
