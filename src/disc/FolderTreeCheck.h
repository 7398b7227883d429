#pragma once
// A walk over the folder records of an ISO 9660 image, before libisofs imports its whole tree:
// a crafted image whose folder records loop (a folder that holds itself or one above it) made
// that import grow without end, deaf to a cancel.

#include <atomic>

#include "platform/FileLayer.h"
#include "platform/Status.h"

namespace corvane {

// Walks the folders of the primary and of the Joliet tree. Corrupt, saying why, when a folder
// is reached a second time (by its first block), when folders nest deeper or hold more entries
// than any disc needs; Cancelled as soon as *cancel is set. Folders that cannot be read are
// passed over: reading the image says what is wrong with them.
Status CheckFolderTree(File& image, const std::atomic<int>* cancel = nullptr);

}  // namespace corvane
