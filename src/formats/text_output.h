// Helpers of the writers.
#pragma once

#include <string>
#include <string_view>

// `text` when it is UTF-8; otherwise its UTF-8 reading with each broken sequence as U+FFFD, in `scratch`.
// (The program stores UTF-8 only; a file we write is UTF-8 whatever the database holds.)
std::string_view ValidUtf8(std::string_view text, std::string& scratch);
