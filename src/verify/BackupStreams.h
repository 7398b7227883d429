#pragma once
// The backup streams in folders and on discs: found by their names, put in the order a backup
// wrote them, checked for gaps, and their folder headers read. The restore window, list,
// restore and verify all start from them.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/BackupKey.h"
#include "archive/SetCatalogueFormat.h"
#include "platform/FileLayer.h"
#include "platform/Status.h"
#include "verify/KnownSet.h"

namespace corvane {

// A backup stream file: what its name says and, once read, its folder header.
struct BackupStream {
    std::string path;       // full path in its file system
    std::string label;      // drive label
    std::string timeStamp;  // "yymmddHHMM"
    long long sequence = 0;
    std::string folderPath;  // "\" for the drive's root, "\Docs\2008" below it
    std::string password;    // stored Password, up to its first zero byte
    // An encrypted stream: its key parameters and, once a password opened it, its key (its
    // folderPath is then the real one; until then it is the stored text, shown as protected).
    bool sealed = false;
    KeyParameters parameters;
    std::shared_ptr<const BackupKey> key;
    // A stream the catalogue knows on a disc that is not present: its disc, and the files the
    // catalogue lists for it (path is then its file name).
    std::uint32_t absentDisc = 0;
    const std::vector<CatalogueFile>* absentFiles = nullptr;
};

// Appends the streams of one folder (names ending in ".cvn", any case) with their name parts.
// A name without the usual "<label> <stamp> <number>" shape is kept: its whole title is the
// label and its time stamp is empty.
Status FindStreams(FileSystem& files, const std::string& folder,
                   std::vector<BackupStream>& streams);

// Appends the streams of each place: a folder or a disc image (.iso), with the streams of
// the disc images a folder holds, and the paths of the backups' catalogues (*.catalog) there
// when catalogues is given. Returns one line per place that gives nothing, named with why
// ("X was skipped: it is not a disc image"); the rest are read all the same.
std::vector<std::string> FindStreamsInPlaces(FileSystem& files,
                                             const std::vector<std::string>& places,
                                             std::vector<BackupStream>& streams,
                                             std::vector<std::string>* catalogues = nullptr);

// One line per gap in the numbers of a backup's streams ("streams 3–4 of DATA 0812251430 were
// not found: is a disc missing?"). A backup numbers its streams from 0 on, across its discs,
// so a missing first disc shows; a missing last one cannot be told from the streams (the
// catalogue tells it: FollowingDiscMessage).
std::vector<std::string> MissingStreamMessages(const std::vector<BackupStream>& streams);

// Puts streams in the order a backup wrote them: by label, time stamp and sequence number (as a
// number), so every folder comes before its sub-folders whatever order the folders listed.
void SortStreams(std::vector<BackupStream>& streams);

// Reads a stream's folder header into folderPath and password; Corrupt when it is damaged. An
// encrypted stream is opened with the keys of the ring when one fits; Corrupt too when it was
// written as another stream or for another backup.
Status ReadStreamHeader(FileSystem& files, BackupStream& stream, KeyRing* keys = nullptr);

// Reads the headers of streams found, in turn, keeping one stream per file name: a disc given
// twice, the same image by two paths, or a folder and an image in it is read once. A stream
// that cannot be read is named only when no copy of it reads.
// A plain stream that a catalogue lists takes its folder and whether it is protected from the
// catalogue, which a checksum guards: a header that cannot be read, or that says otherwise, is
// named in Notes and the stream is read all the same.
// An encrypted backup takes in no stream it did not write: once its catalogue or one of the
// streams found of its name is sealed, a plain stream of that name is left out as foreign; once
// the key proved its catalogue, so is a stream of another key and one the catalogue does not
// list where it lists every stream. The streams found of a backup whose catalogue does not say
// are all read when its first one is, so the verdict is the same whatever their order.
class StreamHeaderReader {
  public:
    explicit StreamHeaderReader(FileSystem& files, KeyRing* keys = nullptr,
                                const std::vector<KnownSet>* catalogued = nullptr,
                                const std::vector<BackupStream>* found = nullptr)
        : files_(files), keys_(keys), catalogued_(catalogued), found_(found) {}
    // True when the header is read into stream and no copy of the stream was read before.
    bool Read(BackupStream& stream);
    // "X was left out: why" for every stream read in vain or left out as foreign, and a line for
    // each encrypted backup opened whose catalogue the key did not prove: without it, whether
    // every disc is here cannot be told.
    std::vector<std::string> Unreadable() const;
    // One line for each header that the catalogue was trusted over.
    std::vector<std::string> Notes() const;
    // Of Unreadable's lines, those of streams left out as not part of their encrypted backup,
    // and of encrypted backups whose catalogue the key did not prove.
    std::vector<std::string> Refused() const;
    // Without the streams found to read ahead: whether a plain stream was taken of a backup
    // found later to be encrypted. Read again with them, it is refused.
    bool TookPlainOfEncryptedBackup() const;

  private:
    // Puts the catalogue's word in place of a header that is unreadable (status) or differs;
    // false when the stream is still to be left out: its password is lost.
    bool TakeCatalogued(const CatalogueStream& listed, BackupStream& stream, Status& status);
    // The header of stream, read now or when its backup's streams were read ahead.
    Status Header(BackupStream& stream);
    // Why a stream read is not part of its encrypted backup; "" when it is.
    std::string Foreign(const BackupStream& stream, const KnownSet* set, const KnownStream* known);

    FileSystem& files_;
    KeyRing* keys_;
    const std::vector<KnownSet>* catalogued_;
    const std::vector<BackupStream>* found_;
    std::set<std::string> read_;
    std::map<std::string, std::string> unreadable_;  // file name -> line
    std::map<std::string, std::string> notes_;       // file name -> line
    std::set<std::string> foreign_;                  // file names of the streams left out as foreign
    // Backups whose found streams were read ahead, and the headers read so, by path.
    std::set<std::string> readAhead_;
    std::map<std::string, std::pair<Status, BackupStream>> ahead_;
    std::set<std::string> sealedBackups_;  // a stream found of the name is sealed
    std::set<std::string> openedBackups_;  // a stream of the name was opened with its key
    std::set<std::string> plainTaken_;     // a plain stream of the name was taken
};

}  // namespace corvane
