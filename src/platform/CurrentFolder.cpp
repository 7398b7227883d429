/*
 * Reads the working folder with getcwd, doubling the buffer from 4096 bytes on ERANGE; other
 * errors or passing 1 MiB give an empty string.
 */
#include "platform/CurrentFolder.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace corvane {

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace corvane
