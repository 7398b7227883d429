#pragma once
// A small stick file system on a loop device: exFAT mounted through FUSE (a destination that
// folds case and refuses some characters), or ext4 mounted by the kernel (a Linux stick, with
// its lost+found). Needs root, the file system's tools and, for exFAT, /dev/fuse; where any is
// missing, the mount is not made and why() says so, for GTEST_SKIP.

#include <string>

#include "support/ScratchFolder.h"

namespace corvane::test {

class StickMount {
  public:
    enum class Kind { Exfat, Ext4 };

    explicit StickMount(Kind kind);
    // Unmounts and lets go of the loop device.
    ~StickMount();
    StickMount(const StickMount&) = delete;
    StickMount& operator=(const StickMount&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted.
    const std::string& why() const { return why_; }
    // The mount point.
    std::string path() const { return scratch_ / "mnt"; }

  private:
    ScratchFolder scratch_;
    std::string loopDevice_;
    bool mounted_ = false;
    bool fuse_ = false;
    std::string why_;
};

}  // namespace corvane::test
