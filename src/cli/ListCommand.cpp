/*
 * Lists the backups whose streams lie in the given places as a fully expanded tree on stdout, and
 * reports problems on stderr. ListPlaces finds the streams and the newest catalogues, then reads
 * each stream's header, using the password to unlock folders that carry it. Streams that a
 * catalogue knows but no place holds are added as placeholders, and their file lists stay in a
 * side map. Every folder is then opened before the outline is written. The exit status is decided
 * by the problems gathered along the way.
 */
#include "cli/ListCommand.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "archive/StoredPath.h"
#include "archive/StreamFormat.h"
#include "cli/Arguments.h"
#include "disc/ImageFileSystem.h"
#include "restore/PlainCatalogTree.h"
#include "verify/KnownSet.h"

namespace corvane {

namespace {

// Usage text with the shared names-option help spliced in; it goes to stdout on --help and to
// stderr after each usage error.
const std::string kListUsage = std::string(
    "Usage: corvane list PLACE... [--password-file FILE] [--names CODEPAGE]\n"
    "\n"
    "Prints the backups whose stream files (*.cvn) lie in the PLACEs (folders, disc image\n"
    "files (.iso) read without mounting them, or folders holding such images) as a tree, fully\n"
    "expanded: drive label, backup time (yy-mm-dd HH:MM), folders (ROOT is the drive's root\n"
    "folder) and files. Give every disc of a backup at once to see all of it; the backup's\n"
    "catalogue on the newest disc given names the folders of the discs not given, marked\n"
    "\"(the catalogue says disc N)\".\n"
    "\n"
    "  --password-file FILE  the backup password, on the first line of FILE; without it\n"
    "                        the folders of a protected backup are shown as <protected>\n"
    ) + kNamesOptionHelp +
    "\n"
    "A PLACE that cannot be read or holds no stream is named and skipped. Exit status: 0 when\n"
    "everything was listed; 1 when a PLACE was skipped, a damaged stream or catalogue was left\n"
    "out, streams of a backup are missing (a disc not given) or the password given does not\n"
    "open a folder shown as <protected>; 2 for wrong arguments.\n";

// Returns 2, the status the usage text gives for wrong arguments.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "corvane list: %s\n\n%s", message.c_str(), kListUsage.c_str());
    return 2;
}

// Lists the files of every stream folder that is not locked, as expanding it would; a listing
// cut short by damage is named in problems.
void OpenEveryFolder(CatalogTree& tree, CatalogItem* parent, FileSystem& files, KeyRing& keys,
                     std::vector<std::string>& problems) {
    // Depth-first from parent (null is the tree's top), so every nested folder item is visited.
    for (int i = 0; i < tree.ChildCount(parent); ++i) {
        CatalogItem* item = tree.Child(parent, i);
        Status damage;
        // Only a folder that was opened and still reports damage adds a problem; its path is shown
        // as stored text.
        if (OpenStreamFolder(tree, item, files, &damage, &keys) && !damage.ok())
            problems.push_back(ShownStoredText(item->record->streamPath) + ": " + damage.message());
        OpenEveryFolder(tree, item, files, keys, problems);
    }
}

}  // namespace

int RunListCommand(const std::vector<std::string>& args) {
    Arguments arguments(args, {"help"}, {"password-file", "names"});
    // --help is checked before ok(), so it prints the usage even when other arguments are wrong.
    if (arguments.Has("help")) {
        std::fputs(kListUsage.c_str(), stdout);
        return 0;
    }
    if (!arguments.ok()) return UsageError(arguments.error());
    if (arguments.Operands().empty()) return UsageError("name at least one PLACE");
    std::string why;
    if (!SelectNamesOption(arguments, why)) return UsageError(why);
    std::optional<std::string> password;
    if (auto file = arguments.Value("password-file")) {
        std::string text;
        if (!ReadPasswordFile(*file, text, why)) return UsageError(why);
        password = std::move(text);
    }
    return ListPlaces(arguments.Operands(), password);
}

// Given a KeyRing, keys derived here are kept in it for the caller; otherwise a local ring is used
// and dropped.
int ListPlaces(const std::vector<std::string>& places, const std::optional<std::string>& password, KeyRing* given) {
    ImageFileSystem files(DefaultFileSystem());  // disc image files are read like folders
    std::vector<BackupStream> streams;
    std::vector<std::string> cataloguePaths;
    // Returns the problem lines for places that could not be read or hold no stream, and fills in
    // the streams and the catalogue paths.
    std::vector<std::string> problems = FindStreamsInPlaces(files, places, streams, &cataloguePaths);
    SortStreams(streams);
    KeyRing own;
    KeyRing& keys = given ? *given : own;
    if (password) keys.AddPassword(*password);
    const std::vector<KnownSet> sets = ReadNewestCatalogues(files, cataloguePaths, problems, &keys);

    PlainCatalogTree tree;
    std::vector<std::string> unlockedPasswords;
    bool stillLocked = false, opened = false;
    StreamHeaderReader reader(files, &keys, &sets, &streams);
    std::vector<BackupStream> shown;
    for (BackupStream& stream : streams) {
        // A stream whose header cannot be read is left out of the tree; the reader reports it
        // through Unreadable().
        if (!reader.Read(stream)) continue;
        // A locked, unsealed stream whose stored password matches the given one adds that
        // password, so this stream and any later stream with the same password count as unlocked.
        if (StreamLocked(stream, unlockedPasswords) && !stream.sealed && password &&
            PasswordMatches(*password, stream.password))
            unlockedPasswords.push_back(stream.password);
        // This is set when any shown stream stays locked after the unlock step above.
        stillLocked = stillLocked || StreamLocked(stream, unlockedPasswords);
        // This is set when a protected stream (sealed or with a password) ended up open; it picks
        // the wording of the password message.
        opened = opened || (!StreamLocked(stream, unlockedPasswords) && (stream.sealed || !IsNoPassword(stream.password)));
        shown.push_back(stream);
    }
    std::vector<std::string> presentPaths;
    // Built from every found stream, including those whose header failed, so a stream that is
    // present but unreadable is not also reported as absent.
    for (const BackupStream& stream : streams) presentPaths.push_back(stream.path);
    const std::vector<const KnownStream*> absent = AbsentStreams(sets, presentPaths);
    // The files the catalogue lists on discs not given are written from it, not copied into the
    // tree: a catalogue of a million files would take that many items.
    std::map<std::string, const std::vector<CatalogueFile>*> absentFiles;
    for (const KnownStream* known : absent) {
        shown.push_back(AbsentBackupStream(known->stream, known->files));
        // The tree's copy carries no file list; the outline writer gets it from absentFiles
        // through the lookup below.
        shown.back().absentFiles = nullptr;
        absentFiles.emplace(known->stream.name, &known->files);
    }
    // A folder before its sub-folders, wherever their discs are.
    SortStreams(shown);
    // Streams not opened by unlockedPasswords are added in their locked form.
    for (const BackupStream& stream : shown) AddBackupStream(tree, stream, unlockedPasswords);
    // Problems are only gathered here; they are printed after the outline, so stdout holds nothing
    // but the tree.
    for (std::string& line : reader.Unreadable()) problems.push_back(std::move(line));
    for (std::string& line : MissingStreamMessages(streams)) problems.push_back(std::move(line));
    for (std::string& line : AbsentDiscMessages(absent, DiscsGiven(sets, presentPaths))) problems.push_back(std::move(line));
    for (const KnownSet& set : sets)
        if (std::string line = FollowingDiscMessage(set, presentPaths); !line.empty()) problems.push_back(line);
    OpenEveryFolder(tree, nullptr, files, keys, problems);
    WriteCatalogOutline(
        tree, [](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stdout); },
        [&absentFiles](const CItemData& folder) {
            // Yields null for every folder with no entry in absentFiles.
            const auto found = absentFiles.find(folder.streamPath);
            return found != absentFiles.end() ? found->second : nullptr;
        });
    // A password that opens some folders is right: the others are someone else's.
    if (stillLocked && password)
        std::fputs(opened ? "corvane list: the password does not open the folders shown as <protected>\n"
                          : "corvane list: Invalid Password: it does not open the folders shown as <protected>\n",
                   stderr);
    for (const std::string& line : problems) std::fprintf(stderr, "corvane list: %s\n", line.c_str());
    // Damage that reading works around is told, and is no failure.
    for (const std::string& note : files.DamageNotes())
        std::fprintf(stderr, "corvane list: %s\n", note.c_str());
    for (const std::string& note : reader.Notes()) std::fprintf(stderr, "corvane list: %s\n", note.c_str());
    // For example, with no problems but one folder still locked, the status is 1 if a password was
    // given and 0 if none was.
    return problems.empty() && !(stillLocked && password) ? 0 : 1;
}

}  // namespace corvane
