#pragma once
// The names of backups and of their stream files on the discs: "<label> <stamp>" names a
// backup, "<label> <stamp> <sequence>.cvn" each of its streams.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// "%y%m%d%H%M" of a time in local time.
std::string FormatBackupTimeStamp(std::int64_t time);
// "%s %s" of the volume label ("unknown" when it could not be read) and the time stamp, made
// fit for the disc: a label that is not UTF-8 is read as Windows-1252 (as restore reads it),
// '/' and control characters become '_', and the label is cut, by whole characters, so that
// every stream name of the backup (numbers of up to six digits) keeps to the 64 UTF-16
// characters of a Joliet name. An empty label stays empty (" 0812251430").
std::string MakeBackupName(const std::string* label, std::string_view timeStamp);
// "%s %d.cvn".
std::string MakeStreamName(std::string_view backupName, int sequence);

struct StreamNameParts {
    std::string label;
    std::string timeStamp;
    long long sequence = 0;
};
// Takes "<label> <stamp> <sequence>.cvn" apart from the right, so labels may hold spaces.
// False when the name does not have that shape.
bool ParseStreamName(std::string_view fileName, StreamNameParts& parts);

// The backup a stream file belongs to by its name ("DATA 0812251430" for
// ".../DATA 0812251430 3.cvn"); its whole file name when that has not the usual shape.
std::string BackupNameOfStream(std::string_view streamPath);

}  // namespace corvane
