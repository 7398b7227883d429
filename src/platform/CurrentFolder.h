#pragma once
// The process's current folder, where the program was started from.

#include <string>

namespace corvane {

// The current folder, or an empty string when it cannot be read.
std::string CurrentFolder();

}  // namespace corvane
