#pragma once

#include <string>
#include <vector>

// Turns the logging to a file on at the development level (through the
// preferences in the temporary home) and reads back what it wrote. Create it before the
// library first logs; the logger must have been released (Finalize) before Lines is read,
// so that every queued line is in the file.
class CapturedLog {
public:
    CapturedLog();

    // Every line written, oldest first, without its time, process and thread: the level's
    // marker, the category and the text, as in "@   INFO@ Glue : Finalize".
    std::vector<std::string> Lines() const;

private:
    std::string folder_;
};
