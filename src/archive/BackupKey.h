#pragma once
// Encryption of a backup with its password (opt-in), with libsodium: one key per backup, made
// by Argon2id from the password and a random salt; every chunk, file record and folder sealed
// with XChaCha20-Poly1305 under a random nonce, its associated data naming where it belongs,
// so that nothing can be changed, swapped, dropped or moved between files, streams or backups
// unnoticed. The key lives in memory that libsodium guards and wipes.
//
// A sealed stream keeps the stream layout, so every reader can walk it:
//   FolderPath  "\" and the key parameters (version, salt, Argon2id limits, key check) in
//               URL-safe base64: public, and enough to refuse a wrong password at once
//   Password    kSealedMarker, which holds control characters, so no typed password opens it
//   record 0    the folder record: FileName = stream id, then the sealed backup name, stream
//               number, record count and folder path; DataSize 0, times 0
//   records     FileName = the sealed file id, times and name; DataSize as always; times 0
//   chunks      ChunkData = the sealed encoded chunk (nonce, ciphertext, tag)
// Every sealed piece is padded to a multiple of kPadStep bytes before it is encrypted (backups
// of key version 2), so names, paths and chunks show their lengths only in 64-byte steps.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

struct crypto_generichash_blake2b_state;

namespace corvane {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyCheckBytes = 16;
constexpr std::size_t kIdBytes = 16;       // stream and file ids
constexpr std::size_t kSealOverhead = 40;  // nonce and tag of every sealed piece
constexpr std::size_t kPadStep = 64;       // sealed pieces are padded to multiples of this
constexpr std::size_t kKeyedTagBytes = 32;
// The longest password an encrypted backup takes, in bytes of UTF-8: its key is derived from
// it and it is never stored, so it is not held to the 16 bytes of a stream's Password field.
constexpr std::size_t kMaxPassphraseBytes = 1024;

using SealId = std::array<std::uint8_t, kIdBytes>;

// The stored Password of a sealed stream.
extern const std::string_view kSealedMarker;
bool IsSealedMarker(std::string_view storedPassword);

// A fresh random id for a stream or a file.
SealId NewSealId();

// What a reader needs to derive and check a backup's key; stored in every stream's FolderPath.
// The version of the sealed format, first of the key parameters: version 1 sealed pieces at
// their exact length; version 2, written now, pads them and binds the version into every
// piece's associated data, so that it cannot be changed back. Both are read.
constexpr std::uint8_t kKeyVersion = 2;
constexpr std::uint8_t kUnpaddedKeyVersion = 1;

struct KeyParameters {
    std::uint8_t version = kKeyVersion;
    std::array<std::uint8_t, kSaltBytes> salt{};
    std::uint32_t opsLimit = 0;
    std::uint32_t memLimitKiB = 0;
    std::array<std::uint8_t, kKeyCheckBytes> check{};

    bool operator<(const KeyParameters& other) const;
    bool operator==(const KeyParameters& other) const = default;
};

// The FolderPath of a sealed stream, and back. Parsing refuses other versions, and with TooLarge
// (the parameters filled in) limits above what this program writes, by which a hostile disc
// could make every derivation cost seconds and a gigabyte.
std::string StoredKeyParameters(const KeyParameters& parameters);
Status ParseKeyParameters(std::string_view folderPath, KeyParameters& parameters);
// TooLarge, naming the work, for limits above what this program writes; Ok for others.
Status AcceptedWork(const KeyParameters& parameters);
// Whether a stored folder path holds key parameters, accepted or not: the stream is encrypted.
bool HoldsKeyParameters(std::string_view folderPath);

// A backup's key, in guarded memory wiped when it goes. Not copyable.
class BackupKey {
  public:
    // A new key for a new backup: a random salt and Argon2id of the password.
    static Status Create(std::string_view password, std::unique_ptr<BackupKey>& key);
    // The key of an existing backup; InvalidArgument ("Invalid Password") when the password
    // fails the key check, before anything is decoded; TooLarge, deriving nothing, for
    // parameters AcceptedWork refuses.
    static Status Open(std::string_view password, const KeyParameters& parameters,
                       std::unique_ptr<BackupKey>& key);

    ~BackupKey();
    BackupKey(const BackupKey&) = delete;
    BackupKey& operator=(const BackupKey&) = delete;

    const KeyParameters& parameters() const { return parameters_; }
    // Keys derived from a password by this process so far (Argon2id runs), for tests.
    static std::uint64_t Derivations();

    // The length of n bytes once sealed: padded, with the nonce and the tag.
    std::size_t SealedLength(std::size_t n) const;
    // Seals n bytes into out (SealedLength(n) bytes) under a random nonce, bound to context.
    void Seal(const std::uint8_t* plain, std::size_t n, std::string_view context, std::uint8_t* out) const;
    // Opens a sealed piece of n bytes into out (room for n - kSealOverhead bytes), setting
    // length to the bytes sealed; false when it was changed, is bound to another context or
    // another key, or is too short.
    bool Open(const std::uint8_t* sealed, std::size_t n, std::string_view context, std::uint8_t* out,
              std::size_t& length) const;

  private:
    friend class KeyedTag;
    BackupKey();
    // Derives the data key and the key check from the password and the parameters' salt.
    Status Derive(std::string_view password, std::array<std::uint8_t, kKeyCheckBytes>& check);
    bool Padded() const;

    unsigned char* key_ = nullptr;  // sodium_malloc'd
    KeyParameters parameters_;
};

// A keyed checksum of bytes fed in pieces: BLAKE2b under a subkey of a backup's key, so only a
// holder of the key can make one that matches. It proves that a whole file (a catalogue) was
// written with the key and not changed since.
class KeyedTag {
  public:
    using Tag = std::array<std::uint8_t, kKeyedTagBytes>;

    explicit KeyedTag(const BackupKey& key);
    ~KeyedTag();
    KeyedTag(const KeyedTag&) = delete;
    KeyedTag& operator=(const KeyedTag&) = delete;

    void Update(const void* data, std::size_t n);
    Tag Final();
    // Whether the bytes fed match tag, compared in constant time.
    bool Matches(const Tag& tag);

  private:
    std::unique_ptr<crypto_generichash_blake2b_state> state_;
};

// The associated data of each sealed piece of a backup: which backup (salt), stream, file
// record or chunk it is.
std::string FolderContext(const KeyParameters& parameters, const SealId& stream);
std::string RecordContext(const KeyParameters& parameters, const SealId& stream, std::uint32_t recordIndex,
                          std::uint32_t dataSize);
std::string ChunkContext(const KeyParameters& parameters, const SealId& stream, const SealId& file,
                         std::uint32_t chunkIndex);

// The passwords typed during one restore, and the keys they opened: a key is derived once per
// backup and password, whatever the number of streams. Keys are derived as streams need them;
// what other backups refuse never keeps one from being tried. A backup has one key, so each
// backup name is given at most a couple of derivations per password: a hostile disc whose
// streams each name other parameters costs no more than one derivation per backup it names.
// Safe to use from several threads.
class KeyRing {
  public:
    ~KeyRing();
    void AddPassword(std::string_view password);
    // A key opened already (by the password dialog's check), so it is not derived again.
    void AddKey(std::shared_ptr<const BackupKey> key);
    // The key of the backup with these parameters, or null when no password given opens it.
    // backupName: the backup the stream belongs to by its file name ("DATA 0812251430").
    // Derives with each password not yet tried on them: seconds, so not on a window's thread.
    std::shared_ptr<const BackupKey> KeyFor(const KeyParameters& parameters, std::string_view backupName);
    // The key opened already for these parameters, or null; derives nothing and never waits
    // for a derivation.
    std::shared_ptr<const BackupKey> OpenedKey(const KeyParameters& parameters);
    // Whether KeyFor would derive for these parameters: a password is not yet tried on them.
    bool Untried(const KeyParameters& parameters, std::string_view backupName);
    // True when a password was given and tried on these parameters without opening them.
    bool Refused(const KeyParameters& parameters);

  private:
    std::mutex mutex_;         // the state below
    std::mutex deriveMutex_;   // one derivation at a time
    std::vector<std::string> passwords_;  // wiped when the ring goes
    std::map<KeyParameters, std::shared_ptr<const BackupKey>> keys_;
    std::map<KeyParameters, std::size_t> tried_;  // passwords tried on each backup so far
    // Whether parameters may be tried under backupName (and, with take, counts them there);
    // under mutex_.
    bool Allowed(const KeyParameters& parameters, std::string_view backupName, bool take);
    // The parameters tried under each backup name: past a couple, others are not tried.
    std::map<std::string, std::vector<KeyParameters>, std::less<>> triedByName_;
    static constexpr std::size_t kMostKeysPerBackup = 2;
};

}  // namespace corvane
