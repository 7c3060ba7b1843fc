#pragma once

// The unified diff of a source and its repaired copy.

#include <string>
#include <string_view>

namespace icaddlint {

class OutputStream;

// A unified diff of source to target, as `diff -u --label SOURCELABEL
// --label TARGETLABEL` writes it: three lines of context, hunks of the
// fewest changed lines, each line's bytes as they are in its text (a line
// ends at a line feed; a carriage return before it belongs to the line),
// and "\ No newline at end of file" after a last line without a line feed.
// `patch` applied to source with it gives target byte for byte.
//
// Equal texts give no output and false. The bytes go out as they are,
// whatever the stream's line-end mode.
//
// For N and M lines and D changed lines, time is O((N+M)D); lines found in
// one text only are left out of the search once they would make it long.
// Where a stretch holds more than some 8000 changes among lines found in
// both texts, the search settles for a longer script, as GNU diff does
// without --minimal, and the time stays near O((N+M)^1.5). Memory beyond
// the two texts is at most about 80 bytes per line of the two.
bool writeUnifiedDiff(std::string_view source, std::string_view target, std::string_view sourceLabel,
                      std::string_view targetLabel, OutputStream& out);

// A file name as the "---" and "+++" lines give it, for `patch` to read
// back whole: quoted as git quotes it (in double quotes, with C escapes)
// when it holds a control character, a double quote or a backslash, or
// begins or ends with a blank; and followed by a tab, as GNU diff follows
// it by its time, so that a name with blanks is not cut at the first one.
std::string diffFileLabel(std::string_view name);

// The same diff as a string.
std::string unifiedDiff(std::string_view source, std::string_view target, std::string_view sourceLabel,
                        std::string_view targetLabel);

}  // namespace icaddlint
