#pragma once
// The check of a disc right after the backup recorded it, with "Verifying disc..." and its
// progress shown through the host. The disc is read once: its session's MD5 sum, recorded as
// the image was made, covers every block. Only a disc that fails it is read again, checked as
// corvane verify would, to name what is damaged. A disc that is not the one just recorded, or
// whose device still shows the size of the disc before it, is to be put in again.
// Declared here for the backup window, which sits below the verifier; the verify layer
// defines it (verify/RecordedDiscCheck.cpp).

#include <functional>

#include "disc/BackupHost.h"

namespace corvane {

// A BackupHost::verifyRecordedDisc for host: damage holds a line per damaged item.
std::function<ReadBack(const RecordedDisc& disc)> RecordedDiscCheck(BackupHost& host);

}  // namespace corvane
