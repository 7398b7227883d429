/*
 * Reads backup catalogue files into KnownSets and answers questions about them for restore and
 * verify. ReadNewestCatalogues groups catalogue paths by file name, feeds each file through
 * ReadSetCatalogue into a SetCollector, and keeps a set only when its streams belong to its backup
 * and its discs are in range. For an encrypted backup, it also checks that every stream shares one
 * set of key parameters and that the keyed tag is right. The remaining functions compare the kept
 * sets with the stream paths present, to name absent streams and discs, build the ListedStreams
 * map and write lines for files on discs that were not read.
 */
#include "verify/KnownSet.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "archive/BackupKey.h"
#include "archive/SetCatalogueReader.h"
#include "archive/StoredPath.h"
#include "archive/StreamFormat.h"

namespace corvane {

namespace {

// Keeps every record; the set is trusted only once the reader says the catalogue is whole.
class SetCollector final : public CatalogueVisitor {
  public:
    void OnBackup(const CatalogueBackup& backup) override { set.backup = backup; }
    void OnStream(const CatalogueStream& stream) override { set.streams.push_back({stream, {}}); }
    // A file record belongs to the stream reported most recently, so the reader must report a
    // stream before its files.
    void OnFile(const CatalogueFile& file) override { set.streams.back().files.push_back(file); }
    void OnSeal(const CatalogueSeal& found) override { seal = found; }

    KnownSet set;
    std::optional<CatalogueSeal> seal;
};

// Whether an encrypted backup's catalogue is whole as its key wrote it: every stream it lists
// sealed with one key, and its keyed tag as that key makes it when the ring opens the key.
Status CheckEncrypted(FileSystem& files, const std::string& path, const std::optional<CatalogueSeal>& seal,
                      KeyRing* keys, KnownSet& set) {
    // This is only called for a set marked encrypted, so at least one stream exists and key is set
    // by the time the ring is asked.
    std::optional<KeyParameters> key;
    for (const KnownStream& known : set.streams) {
        KeyParameters parameters;
        // Parameters that ask for too much work are still parameters: no key opens them.
        const Status parsed = ParseKeyParameters(known.stream.folderPath, parameters);
        // A plain stream fails to parse and so makes the catalogue Corrupt, as does any stream
        // whose parameters differ from the first one's; TooLarge is let through.
        if ((!parsed.ok() && parsed.code() != Status::Code::TooLarge) || (key && !(*key == parameters)))
            return Status(Status::Code::Corrupt, "it lists " + ShownStoredText(known.stream.name) +
                                                     " as another kind of stream than the rest of its encrypted backup");
        key = parameters;
    }
    const std::shared_ptr<const BackupKey> opened = keys ? keys->KeyFor(*key, set.backup.name) : nullptr;
    // Without the key the set stays unauthenticated but is still kept; restore then reports it as
    // unproven.
    if (!opened) return Status::Ok();  // cannot be told without the key
    if (!seal) return Status(Status::Code::Corrupt, "it is the catalogue of an encrypted backup but carries no keyed tag");
    std::unique_ptr<File> in;
    Status s = files.OpenRead(path, in);
    // The tag is checked against the whole file as stored, with the key the ring opened, so a
    // catalogue that reads whole but was altered is refused here.
    if (s.ok()) s = CheckCatalogueSeal(*in, *seal, *opened);
    if (in) in->Close();
    if (s.ok()) set.authenticated = true;
    return s;
}

// set and seal are written only on success, so a failed read leaves the caller's values untouched.
Status ReadCatalogue(FileSystem& files, const std::string& path, KnownSet& set, std::optional<CatalogueSeal>& seal) {
    std::unique_ptr<File> in;
    Status s = files.OpenRead(path, in);
    if (!s.ok()) return s;
    SetCollector collector;
    s = ReadSetCatalogue(*in, collector);
    in->Close();
    if (!s.ok()) return s;
    const CatalogueBackup& backup = collector.set.backup;
    // The file's own name must be the one the recorded backup name gives, so a catalogue copied
    // under another backup's name is refused.
    if (CatalogueFileName(backup.name) != FileNameOf(path))
        return Status(Status::Code::Corrupt,
                      "it is the catalogue of another backup (" + ShownStoredText(backup.name) + ")");
    // Whole but written wrong, or made up: every stream must be one of this backup's, on a
    // disc the catalogue describes.
    for (const KnownStream& known : collector.set.streams) {
        StreamNameParts parts;
        // For backup "DATA 0812251430", each stream's name must parse to that label and stamp, and
        // its number must equal the sequence the record holds; a record listing sequence 3 under a
        // name ending in 4 fails.
        if (!ParseStreamName(known.stream.name, parts) || parts.label + " " + parts.timeStamp != backup.name ||
            parts.sequence != known.stream.sequence)
            return Status(Status::Code::Corrupt, "it names a stream that is not of its backup (" +
                                                     ShownStoredText(known.stream.name) + ")");
        // Discs are numbered from 1 to backup.discs; disc 0 or one past the last is outside what
        // this catalogue describes.
        if (known.stream.disc == 0 || known.stream.disc > backup.discs)
            return Status(Status::Code::Corrupt, "it places " + ShownStoredText(known.stream.name) +
                                                     " on a disc it does not describe");
    }
    set = std::move(collector.set);
    // One sealed stream is enough to treat the whole backup as encrypted; CheckEncrypted then
    // demands that every stream be sealed alike.
    set.encrypted = std::any_of(set.streams.begin(), set.streams.end(),
                                [](const KnownStream& known) { return IsSealedStream(known.stream); });
    seal = collector.seal;
    return Status::Ok();
}

}  // namespace

std::vector<KnownSet> ReadNewestCatalogues(FileSystem& files, const std::vector<std::string>& cataloguePaths,
                                           std::vector<std::string>& problems, KeyRing* keys,
                                           std::vector<std::string>* unproven) {
    // A later disc's catalogue holds every record of an earlier one's and more, so it is the
    // larger file: each backup's catalogues are read largest first, and a smaller one only
    // when no larger one is whole (one of the same size too: the same disc given twice).
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::string>>> byName;
    for (const std::string& path : cataloguePaths) {
        FileInfo info;
        files.Stat(path, info);
        // Grouping by file name alone puts together every copy of a backup's catalogue, whichever
        // disc or path it was found on.
        byName[std::string(FileNameOf(path))].emplace_back(info.size, path);
    }
    std::vector<KnownSet> sets;
    for (auto& [name, candidates] : byName) {
        // Largest first; equal sizes keep the order the paths were given.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::optional<KnownSet> kept;
        std::uint64_t keptSize = 0;
        for (const auto& [size, path] : candidates) {
            // With sizes 900, 900 and 700, both 900-byte files are read, and the 700-byte one is
            // reached only if neither 900-byte file was whole.
            if (kept && size < keptSize) break;
            KnownSet set;
            std::optional<CatalogueSeal> seal;
            Status s = ReadCatalogue(files, path, set, seal);
            const bool read = s.ok();
            if (read && set.encrypted) s = CheckEncrypted(files, path, seal, keys, set);
            // A failing catalogue is skipped and the next candidate tried. The line goes to
            // unproven only when the file parsed and its encrypted check failed, not when it could
            // not be read at all.
            if (!s.ok()) {
                const std::string line = ShownStoredText(path) + " was not used: " + s.message() +
                                         "; the streams are read without it";
                problems.push_back(line);
                if (read && unproven) unproven->push_back(line);
                continue;
            }
            // Among catalogues of equal size, the one describing more discs wins; on a tie the
            // first read is kept.
            if (!kept || set.backup.discs > kept->backup.discs) {
                keptSize = size;
                kept = std::move(set);
            }
        }
        if (kept) sets.push_back(std::move(*kept));
    }
    return sets;
}

// Sets are matched by backup name alone. A found set replaces a known one when it describes as
// many discs or more, so on a tie the later one wins.
void KeepNewest(std::vector<KnownSet>& known, std::vector<KnownSet> found) {
    for (KnownSet& set : found) {
        auto same = std::find_if(known.begin(), known.end(),
                                 [&](const KnownSet& old) { return old.backup.name == set.backup.name; });
        if (same == known.end())
            known.push_back(std::move(set));
        else if (set.backup.discs >= same->backup.discs)
            *same = std::move(set);
    }
}

bool IsSealedStream(const CatalogueStream& stream) { return HoldsKeyParameters(stream.folderPath); }

// Presence is judged by file name only, so a stream found in any folder or on any disc counts as
// present.
std::vector<const KnownStream*> AbsentStreams(const std::vector<KnownSet>& sets,
                                              const std::vector<std::string>& presentStreamPaths) {
    std::set<std::string> present;
    for (const std::string& path : presentStreamPaths) present.insert(std::string(FileNameOf(path)));
    std::vector<const KnownStream*> absent;
    for (const KnownSet& set : sets)
        for (const KnownStream& known : set.streams)
            if (!present.count(known.stream.name)) absent.push_back(&known);
    return absent;
}

// Collects (backup name, disc) pairs for each disc with at least one catalogued stream present,
// which tells a disc that was given but lacks a stream from one that was not given.
GivenDiscs DiscsGiven(const std::vector<KnownSet>& sets, const std::vector<std::string>& presentStreamPaths) {
    std::set<std::string_view> present;
    for (const std::string& path : presentStreamPaths) present.insert(FileNameOf(path));
    GivenDiscs given;
    for (const KnownSet& set : sets)
        for (const KnownStream& known : set.streams)
            if (present.count(known.stream.name)) given.emplace(set.backup.name, known.stream.disc);
    return given;
}

bool OnGivenDisc(const KnownStream& known, const GivenDiscs& given) {
    // A catalogue is read only when each of its streams is named after its backup.
    StreamNameParts parts;
    // Rebuilding the backup name from the stream name matches the catalogue's own, since
    // ReadCatalogue rejects any stream named otherwise.
    return ParseStreamName(known.stream.name, parts) &&
           given.count({parts.label + " " + parts.timeStamp, known.stream.disc}) > 0;
}

std::vector<std::string> AbsentDiscMessages(const std::vector<const KnownStream*>& absent, const GivenDiscs& given) {
    std::set<std::pair<std::string, std::uint32_t>> discs;  // backup name, disc
    std::vector<std::string> messages;
    for (const KnownStream* known : absent) {
        // A stream missing from a disc that was given gets its own line; the others collapse into
        // one line per backup and disc, in sorted order.
        if (OnGivenDisc(*known, given)) {
            messages.push_back(ShownStoredText(known->stream.name) + " is missing from disc " +
                               std::to_string(known->stream.disc) + ", which was given (the catalogue places it there)");
            continue;
        }
        StreamNameParts parts;
        const std::string backup = ParseStreamName(known->stream.name, parts)
                                       ? parts.label + " " + parts.timeStamp
                                       : known->stream.name;
        discs.emplace(backup, known->stream.disc);
    }
    for (const auto& [backup, disc] : discs)
        messages.push_back("disc " + std::to_string(disc) + " of " + ShownStoredText(backup) +
                           " is not among the places given");
    return messages;
}

// The stream with the highest sequence, or null for a set that lists none.
const KnownStream* LastStream(const KnownSet& set) {
    const KnownStream* last = nullptr;
    for (const KnownStream& known : set.streams)
        if (!last || known.stream.sequence > last->stream.sequence) last = &known;
    return last;
}

// Example: the catalogue describes 2 discs with last sequence 7 and says more follow. A present
// stream of that backup numbered 8 counts as disc 3 being here, so this returns empty; otherwise
// the line names disc 3.
std::string FollowingDiscMessage(const KnownSet& set, const std::vector<std::string>& presentStreamPaths) {
    if (!set.backup.moreDiscsFollow) return {};
    const KnownStream* lastKnown = LastStream(set);
    // An empty set counts as last sequence 0, so any numbered stream of the backup is taken as
    // later.
    const std::uint32_t last = lastKnown ? lastKnown->stream.sequence : 0;
    const bool laterPresent =
        std::any_of(presentStreamPaths.begin(), presentStreamPaths.end(), [&](const std::string& path) {
            StreamNameParts parts;
            return ParseStreamName(FileNameOf(path), parts) &&
                   parts.label + " " + parts.timeStamp == set.backup.name && parts.sequence > last;
        });
    if (laterPresent) return {};
    return "disc " + std::to_string(set.backup.discs + 1) + " of " + ShownStoredText(set.backup.name) +
           " is not among the places given: the catalogue says the backup goes on after disc " + std::to_string(set.backup.discs);
}

ListedStreams ListedStreamsOf(const std::vector<KnownSet>& sets) {
    ListedStreams catalogue;
    for (const KnownSet& set : sets)
        for (const KnownStream& known : set.streams) {
            // Keyed by stream file name. A name listed by two sets takes the folder fields of the
            // later one, and their files merge by record offset.
            ListedStream& listed = catalogue[known.stream.name];
            listed.folderPath = known.stream.folderPath;
            listed.isProtected = known.stream.isProtected;
            listed.sealed = IsSealedStream(known.stream);
            std::uint32_t index = 0;
            for (const CatalogueFile& file : known.files)
                listed.files[file.recordOffset] = ListedFile{file.name, ++index, !listed.sealed, file.checksum};
        }
    return catalogue;
}

std::vector<std::string> NotGivenLines(const KnownStream& known, const std::function<bool(const CatalogueFile&)>& keep,
                                       bool onGivenDisc) {
    // What the catalogue says of a disc that is not read is its claim, and said as one.
    const std::string where = onGivenDisc ? " is in " + ShownStoredText(known.stream.name) + ", which is missing from disc " +
                                                std::to_string(known.stream.disc)
                                          : " is on disc " + std::to_string(known.stream.disc) + ", which was not given";
    const std::string says = "the catalogue says ";
    // For a protected or sealed stream the folder and file names are not shown, so one line stands
    // for all its files.
    if (known.stream.isProtected || IsSealedStream(known.stream)) return {says + "<protected>" + where};
    const std::string folder = ShownStoredFolder(known.stream.folderPath);
    std::vector<std::string> lines;
    for (const CatalogueFile& file : known.files)
        if (keep(file)) lines.push_back(says + folder + "\\" + ShownStoredText(file.name) + where);
    return lines;
}

std::vector<std::string> NotGivenLines(const std::vector<KnownSet>& sets,
                                       const std::map<std::string, std::set<std::uint64_t>>& chosen) {
    std::vector<std::string> lines;
    for (const KnownSet& set : sets) {
        for (const KnownStream& known : set.streams) {
            const auto records = chosen.find(known.stream.name);
            // Only streams named in chosen are told about, and an empty offset set there means
            // every file of the stream.
            if (records == chosen.end()) continue;
            const auto keep = [&](const CatalogueFile& file) {
                return records->second.empty() || records->second.count(file.recordOffset) > 0;
            };
            for (std::string& line : NotGivenLines(known, keep)) lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace corvane
