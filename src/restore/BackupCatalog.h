#pragma once
// The backup tree as the restore window and the list command build it: one item per drive
// label, below it one item per backup, below that the backed-up folders and, once a folder
// is listed, its files. The operations work on any tree that implements CatalogTree: the
// window's widget tree and the command line's plain tree share them.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/BackupKey.h"
#include "archive/SetCatalogueFormat.h"
#include "platform/FileLayer.h"
#include "platform/Status.h"
#include "verify/BackupStreams.h"

namespace corvane {

enum ItemKind { kFolderItem = 0, kFileItem = 1 };

// The record behind every stream-folder item and every file item.
struct CItemData {
    int kind = kFolderItem;
    std::string name;        // stored bytes: the folder's last path component ("ROOT" for the
                             // drive's root), or the file name
    std::string streamPath;  // the stream file, in the file system the tree was read from; for
                             // a stream on a disc that is not present, its file name
    std::uint64_t recordOffset = 0;  // files: position of DataSize in the stream; folders: 0
    std::string password;            // folders: the stream's stored Password; for an encrypted
                                     // stream, its stored key parameters (see BackupKey.h)
    int locked = 0;                  // 1 while the folder is shown as "<protected>"
    std::int64_t created = 0;
    std::int64_t modified = 0;
    std::uint32_t absentDisc = 0;  // the disc that holds it, when that disc is not present
};

// How an item is drawn; each tree maps it to its own pictures.
enum class ItemLook { Drive, Backup, Folder, LockedFolder, File, Placeholder };

// An item of a CatalogTree. Trees derive their own items from it; Insert and SetLook keep
// look up to date.
class CatalogItem {
  public:
    virtual ~CatalogItem() = default;
    std::unique_ptr<CItemData> record;  // stream folders and files only
    ItemLook look = ItemLook::Folder;
};

// What the catalog needs of a tree. A null parent stands for the top level.
class CatalogTree {
  public:
    virtual ~CatalogTree() = default;
    virtual int ChildCount(const CatalogItem* parent) const = 0;
    virtual CatalogItem* Child(const CatalogItem* parent, int index) const = 0;
    // Texts are UTF-8.
    virtual std::string Text(const CatalogItem* item) const = 0;
    // A new item at index among parent's children.
    virtual CatalogItem* Insert(CatalogItem* parent, int index, const std::string& text,
                                ItemLook look) = 0;
    virtual void SetLook(CatalogItem* item, const std::string& text, ItemLook look) = 0;
    // Removes an item with everything below it, records included.
    virtual void DeleteSubtree(CatalogItem* item) = 0;
};

// A stream the catalogue knows on a disc that is not present, as the tree places it: an
// encrypted or protected one stays locked, as its stream would show it.
BackupStream AbsentBackupStream(const CatalogueStream& stream, const std::vector<CatalogueFile>& files);

// Places a stream's folder in the tree below its drive and backup items, with a placeholder
// child until its files are listed; a stream on a disc that is not present is marked
// "(the catalogue says disc N)" and gets the files the catalogue lists, unless it is locked. It is shown as "<protected>" unless it has no password or
// its password is in unlockedPasswords; an encrypted one unless its key was found. Returns the
// drive item.
CatalogItem* AddBackupStream(CatalogTree& tree, const BackupStream& stream,
                             const std::vector<std::string>& unlockedPasswords);

// The discs that are not present holding item or items below it, lowest first, each as "disc 2
// of DATA 0812251430". Streams named in passOver (by file name) do not count.
std::vector<std::string> AbsentDiscsBelow(const CatalogTree& tree, const CatalogItem* item,
                                          const std::set<std::string>& passOver = {});

// Whether item or an item below it stands for the stream of that file name, present or not.
bool HoldsStream(const CatalogTree& tree, const CatalogItem* item, std::string_view streamName);

// What item and the items below it hold on discs that are not present, by stream file name:
// the record offsets of the files, or none when the stream's whole folder is below item.
// Streams named in passOver do not count.
std::map<std::string, std::set<std::uint64_t>> AbsentFilesBelow(const CatalogTree& tree, const CatalogItem* item,
                                                                 const std::set<std::string>& passOver = {});

// The placeholder of a stream folder whose files have not been listed, or null.
CatalogItem* FindPlaceholder(const CatalogTree& tree, const CatalogItem* folder);

// Inserts one item per file record of a stream folder's stream, sorted among its children.
// The listing ends where the stream is damaged, and the damage is returned, saying so; an
// encrypted record that does not open is passed over and named in it, and the listing goes
// on. Encrypted streams are read with the keys of the ring.
Status ListStreamFiles(CatalogTree& tree, CatalogItem* folder, FileSystem& files, KeyRing* keys = nullptr);

// The first expansion of a stream folder: replaces its placeholder by its files. False when
// there is nothing to do: no placeholder (listed already, or not a stream folder), or the
// folder is still locked. Damage met while listing sets *damage when given.
bool OpenStreamFolder(CatalogTree& tree, CatalogItem* folder, FileSystem& files,
                      Status* damage = nullptr, KeyRing* keys = nullptr);

// Whether a stream's folder stays locked: it has a password that unlockedPasswords lacks, or
// it is encrypted and no password opened it.
bool StreamLocked(const BackupStream& stream, const std::vector<std::string>& unlockedPasswords);

// Shows every locked folder whose stored password is exactly password with its name.
void UnlockPassword(CatalogTree& tree, const std::string& password);

// Places every locked encrypted folder that a key of the ring opens at its real path, shown
// with its name: its header is read again with the key. Derives the keys not derived yet.
void UnlockSealed(CatalogTree& tree, FileSystem& files, KeyRing& keys);
// The key parameters of the locked encrypted folders that UnlockSealed would try, once each with
// the backup their stream belongs to, so that their keys can be derived beforehand elsewhere
// than on a window's thread.
std::vector<std::pair<KeyParameters, std::string>> LockedKeyParameters(const CatalogTree& tree);

// True when a typed password opens a stored one: both compared without trailing white space,
// with case. typed is UTF-8.
bool PasswordMatches(const std::string& typed, const std::string& stored);

// What "Restore..." hands to extraction: parallel lists, one entry per thing to extract.
struct RestoreEntries {
    std::vector<std::string> streamPaths;
    std::vector<std::uint64_t> recordOffsets;  // 0: the whole folder stream
    std::vector<std::string> itemNames;        // stored name: the file name, or the folder's
    // The stored password a folder entry still needs ("" when none): a folder shown as
    // "<protected>" is collected too, and extraction must ask for it or leave it out.
    std::vector<std::string> lockedPasswords;
    // The entry's folders and name as the tree shows them, "/"-separated UTF-8 from the drive's
    // root ("Docs/<protected>"): for messages, which never show the name of a locked folder.
    std::vector<std::string> shownPaths;
    // Another disc is asked for once these are restored.
    bool moreDiscsFollow = false;

    std::size_t size() const { return streamPaths.size(); }
};

// The texts of an item's folder and file items from the top down, as the tree shows them.
// Drive and backup items are left out; shownAbove is the path of the parent.
std::string ShownItemPath(const CatalogTree& tree, const CatalogItem* item, const std::string& shownAbove);

// Collects item and everything below it, children before their parent. A stream folder's
// entry stands for its whole stream and replaces the entries of its own files. shownPath is
// the item's ShownItemPath. Items on discs not present are left out, and so are the streams
// named in passOver (by file name).
void CollectForRestore(const CatalogTree& tree, const CatalogItem* item, RestoreEntries& entries,
                       const std::string& shownPath = {}, const std::set<std::string>& passOver = {});

// A time as local time in a strftime pattern; empty when it cannot be shown.
std::string FormatTime(std::int64_t time, const char* pattern);

// The tree as indented text, two spaces a level, placeholders left out.
std::string CatalogOutline(const CatalogTree& tree);
// The same text, a line at a time. absentFiles, when given, names the catalogue's files of a
// folder on a disc not present that was added without them (null for none): they are written
// in their places without the tree holding an item, and so a copy, for each.
using OutlineSink = std::function<void(std::string_view line)>;
using AbsentFilesOf = std::function<const std::vector<CatalogueFile>*(const CItemData& folder)>;
void WriteCatalogOutline(const CatalogTree& tree, const OutlineSink& write, const AbsentFilesOf& absentFiles = {});

}  // namespace corvane
