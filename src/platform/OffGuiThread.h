#pragma once
// Work too long for the window's thread (deriving a key from a password takes a good part of a
// second), run on a thread of its own while the window keeps painting under the wait cursor.

#include <functional>

namespace corvane {

// Runs work on a new thread and returns once it is done. Meanwhile the GUI thread shows the
// wait cursor and handles every event but the user's input, which waits until the end, so
// nothing the user does can start while the work runs. GUI thread only.
void RunOffGuiThread(const std::function<void()>& work);

}  // namespace corvane
