/*
 * Makes a 16 MiB image in a scratch folder, formats it as exFAT or ext4, attaches it to a free
 * loop device and mounts it at the mount point, running each step as a system tool. The
 * constructor stops at the first step that fails and leaves its reason in why_. The destructor
 * undoes only the steps that took place.
 */
#include "support/StickMount.h"

#include <unistd.h>

#include <QProcess>
#include <filesystem>

namespace corvane::test {

namespace {

// Runs a program to its end: true with its standard output, else false with why it failed.
// A last argument, when given, is added to args.
bool Run(const QString& program, QStringList args, std::string& output, std::string& why, const std::string& last = {}) {
    if (!last.empty()) args << QString::fromStdString(last);
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        why = program.toStdString() + " failed: " + process.readAllStandardError().trimmed().toStdString() +
              process.errorString().toStdString();
        return false;
    }
    output = process.readAllStandardOutput().trimmed().toStdString();
    return true;
}

}  // namespace

StickMount::StickMount(Kind kind) : fuse_(kind == Kind::Exfat) {
    // Checked first, so a run without the rights makes nothing but an empty scratch folder and a
    // reason for GTEST_SKIP.
    if (::geteuid() != 0 || (fuse_ && ::access("/dev/fuse", R_OK | W_OK) != 0)) {
        why_ = fuse_ ? "mounting needs root and /dev/fuse" : "mounting needs root";
        return;
    }
    const std::string image = scratch_ / "stick.img";
    std::filesystem::create_directory(path());
    std::string output;
    std::filesystem::resize_file(scratch_.WriteFile("stick.img", ""), 16 << 20);
    if (!Run(fuse_ ? "mkfs.exfat" : "mkfs.ext4", fuse_ ? QStringList{} : QStringList{"-q"}, output, why_, image)) return;
    // --show prints the device chosen; Run keeps it, trimmed, for the mount and for detaching
    // later.
    if (!Run("losetup", {"--find", "--show"}, loopDevice_, why_, image)) return;
    if (fuse_)
        mounted_ = Run("mount.exfat-fuse", {QString::fromStdString(loopDevice_)}, output, why_, path());
    else
        mounted_ = Run("mount", {"-t", "ext4", QString::fromStdString(loopDevice_)}, output, why_, path());
}

StickMount::~StickMount() {
    std::string output, why;
    // Unmounts before detaching the loop device; failures here are not reported, their reasons are
    // dropped.
    if (mounted_) Run(fuse_ ? "fusermount" : "umount", {fuse_ ? "-u" : "--"}, output, why, path());
    if (!loopDevice_.empty()) Run("losetup", {"-d", QString::fromStdString(loopDevice_)}, output, why);
}

}  // namespace corvane::test
