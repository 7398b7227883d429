/*
 * Turns a password into a backup's data key with Argon2id, and seals and opens byte blocks with
 * XChaCha20-Poly1305 under that key. A new key gets a random salt and this program's work limits.
 * The version, salt, limits and a key check are stored as base64 text behind a backslash, and a
 * reader parses them back, refusing more work than the program writes. Seal contexts tie each
 * block to its kind, the key parameters, its stream and, for records and chunks, their index.
 * KeyRing collects passwords and opened keys under a mutex, tries each password at most once per
 * parameter set, and caps how many parameter sets one backup name may try.
 */
#include "archive/BackupKey.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <cstring>
#include <tuple>

namespace corvane {

namespace {

// Argon2id for a new backup: three passes over 64 MiB, a fraction of a second once per backup.
constexpr std::uint32_t kOpsLimit = 3;
constexpr std::uint32_t kMemLimitKiB = 64 * 1024;
// What a reader accepts from a disc: what this program writes and a small margin, so a hostile
// disc cannot make each derivation cost many seconds and a gigabyte.
constexpr std::uint32_t kMaxOpsLimit = kOpsLimit + 1;
// A reader accepts at most 4 passes and 65536 + 32768 = 98304 KiB, that is 96 MiB.
constexpr std::uint32_t kMaxMemLimitKiB = kMemLimitKiB + kMemLimitKiB / 2;
// Stored layout: one version byte, the salt, opsLimit and memLimitKiB as little-endian 32-bit
// words, then the key check; ParseKeyParameters requires exactly this length.
constexpr std::size_t kStoredParameters = 1 + kSaltBytes + 4 + 4 + kKeyCheckBytes;
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "cvnkey01";
constexpr char kTagContext[crypto_kdf_CONTEXTBYTES + 1] = "cvntag01";  // subkeys of the data key
constexpr int kBase64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

static_assert(kSealOverhead == kNonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES);

// Counts every Derive call from any thread, whether the derivation succeeds or not.
std::atomic<std::uint64_t> derivations{0};

void Ready() {
    // Thread-safe and cheap after the first call; fails only without a random source.
    if (sodium_init() < 0) std::abort();
}

// Little-endian: 0x01020304 is appended as the bytes 04 03 02 01, and GetU32 reads them back the
// same way.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The context is passed as associated data, so a block opens only with the same kind, key version,
// salt and stream it was sealed with; a block moved to another stream fails authentication.
std::string ContextStart(std::string_view kind, const KeyParameters& parameters, const SealId& stream) {
    std::string context(kind);
    if (parameters.version != kUnpaddedKeyVersion) context += static_cast<char>(parameters.version);
    context.append(reinterpret_cast<const char*>(parameters.salt.data()), parameters.salt.size());
    context.append(reinterpret_cast<const char*>(stream.data()), stream.size());
    return context;
}

}  // namespace

const std::string_view kSealedMarker = "\x01sealed-backup\x01\x01";

bool IsSealedMarker(std::string_view storedPassword) { return storedPassword == kSealedMarker; }

SealId NewSealId() {
    Ready();
    SealId id;
    randombytes_buf(id.data(), id.size());
    return id;
}

// Orders by every field, so parameter sets can key the maps of KeyRing; sets with all fields equal
// are one entry.
bool KeyParameters::operator<(const KeyParameters& other) const {
    return std::tie(version, salt, opsLimit, memLimitKiB, check) <
           std::tie(other.version, other.salt, other.opsLimit, other.memLimitKiB, other.check);
}

std::string StoredKeyParameters(const KeyParameters& parameters) {
    Ready();
    std::string raw(1, static_cast<char>(parameters.version));
    raw.append(reinterpret_cast<const char*>(parameters.salt.data()), parameters.salt.size());
    PutU32(raw, parameters.opsLimit);
    PutU32(raw, parameters.memLimitKiB);
    raw.append(reinterpret_cast<const char*>(parameters.check.data()), parameters.check.size());
    std::string text(sodium_base64_ENCODED_LEN(kStoredParameters, kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                      kBase64);
    // The buffer length from sodium_base64_ENCODED_LEN includes the terminating NUL, so the text
    // is cut at that NUL.
    text.resize(std::strlen(text.c_str()));
    // ParseKeyParameters requires and strips this leading backslash.
    return "\\" + text;
}

Status ParseKeyParameters(std::string_view folderPath, KeyParameters& parameters) {
    Ready();
    const Status damaged(Status::Code::Corrupt, "Damaged stream: the key parameters of the encrypted folder cannot be read");
    if (folderPath.size() < 2 || folderPath[0] != '\\') return damaged;
    folderPath.remove_prefix(1);
    std::uint8_t raw[kStoredParameters + 1];
    std::size_t length = 0;
    // Decoding must succeed and give exactly kStoredParameters bytes; text that decodes to a
    // shorter or longer result counts as damaged.
    if (sodium_base642bin(raw, sizeof raw, folderPath.data(), folderPath.size(), nullptr, &length, nullptr,
                          kBase64) != 0 ||
        length != kStoredParameters)
        return damaged;
    // An unknown first byte is reported as not implemented rather than as damage.
    if (raw[0] != kKeyVersion && raw[0] != kUnpaddedKeyVersion)
        return Status(Status::Code::NotImplemented, "the folder was encrypted by a newer version of Corvane");
    parameters.version = raw[0];
    const std::uint8_t* p = raw + 1;
    std::copy_n(p, kSaltBytes, parameters.salt.begin());
    p += kSaltBytes;
    parameters.opsLimit = GetU32(p);
    parameters.memLimitKiB = GetU32(p + 4);
    std::copy_n(p + 8, kKeyCheckBytes, parameters.check.begin());
    // Limits below libsodium's minimum count as damage; limits above this program's maximum are
    // left to AcceptedWork, which reports TooLarge.
    if (parameters.opsLimit < crypto_pwhash_OPSLIMIT_MIN || parameters.memLimitKiB < crypto_pwhash_MEMLIMIT_MIN / 1024)
        return damaged;
    return AcceptedWork(parameters);
}

Status AcceptedWork(const KeyParameters& parameters) {
    // Example: 3 passes over 65536 KiB are accepted; 5 passes, or 100000 KiB, give TooLarge, with
    // 100000 KiB shown as 97 MiB.
    if (parameters.opsLimit <= kMaxOpsLimit && parameters.memLimitKiB <= kMaxMemLimitKiB) return Status::Ok();
    return Status(Status::Code::TooLarge,
                  "the encrypted folder asks for more work to derive its key than this program ever writes (" +
                      std::to_string(parameters.opsLimit) + " passes over " +
                      std::to_string(parameters.memLimitKiB / 1024) + " MiB); it was not tried");
}

bool HoldsKeyParameters(std::string_view folderPath) {
    KeyParameters parameters;
    const Status parsed = ParseKeyParameters(folderPath, parameters);
    // Too much work still counts as holding key parameters, so such a folder is recognised even
    // though no key is derived for it.
    return parsed.ok() || parsed.code() == Status::Code::TooLarge;
}

BackupKey::BackupKey() {
    Ready();
    // The key is kept in sodium_malloc memory, which sodium_free wipes in the destructor; a failed
    // allocation throws.
    key_ = static_cast<unsigned char*>(sodium_malloc(kKeyBytes));
    if (!key_) throw std::bad_alloc();
}

BackupKey::~BackupKey() { sodium_free(key_); }  // wipes it

// Argon2id turns the password, salt and limits into a master key, which crypto_kdf splits into the
// data key (subkey 1) and the check (subkey 2); the master is freed on every path.
Status BackupKey::Derive(std::string_view password, std::array<std::uint8_t, kKeyCheckBytes>& check) {
    // Trailing white space is no part of a password, as for the stored password of a backup.
    while (!password.empty() && (password.back() == ' ' || (password.back() >= '\t' && password.back() <= '\r')))
        password.remove_suffix(1);
    derivations.fetch_add(1);
    unsigned char* master = static_cast<unsigned char*>(sodium_malloc(kKeyBytes));
    if (!master) return Status(Status::Code::NoSpace, "not enough memory to derive the key from the password");
    const int failed = crypto_pwhash(master, kKeyBytes, password.data(), password.size(), parameters_.salt.data(),
                                     parameters_.opsLimit, std::size_t{parameters_.memLimitKiB} * 1024,
                                     crypto_pwhash_ALG_ARGON2ID13);
    if (failed == 0) {
        crypto_kdf_derive_from_key(key_, kKeyBytes, 1, kKdfContext, master);
        crypto_kdf_derive_from_key(check.data(), check.size(), 2, kKdfContext, master);
    }
    sodium_free(master);
    // Any crypto_pwhash failure is reported as lack of memory; the data key and the check are then
    // left unwritten.
    if (failed != 0) return Status(Status::Code::NoSpace, "not enough memory to derive the key from the password");
    return Status::Ok();
}

Status BackupKey::Create(std::string_view password, std::unique_ptr<BackupKey>& key) {
    std::unique_ptr<BackupKey> made(new BackupKey);
    // A fresh salt for each backup gives equal passwords different keys; the check stored with it
    // lets Open test a password without decrypting any data.
    randombytes_buf(made->parameters_.salt.data(), made->parameters_.salt.size());
    made->parameters_.opsLimit = kOpsLimit;
    made->parameters_.memLimitKiB = kMemLimitKiB;
    Status s = made->Derive(password, made->parameters_.check);
    if (s.ok()) key = std::move(made);
    return s;
}

Status BackupKey::Open(std::string_view password, const KeyParameters& parameters, std::unique_ptr<BackupKey>& key) {
    // The limits are checked before any derivation, so parameters read from a disc never cost more
    // than the accepted maximum.
    if (Status s = AcceptedWork(parameters); !s.ok()) return s;
    std::unique_ptr<BackupKey> made(new BackupKey);
    made->parameters_ = parameters;
    std::array<std::uint8_t, kKeyCheckBytes> check{};
    Status s = made->Derive(password, check);
    if (!s.ok()) return s;
    // A constant-time comparison; a mismatch means a wrong password, and key is left unchanged.
    if (sodium_memcmp(check.data(), parameters.check.data(), check.size()) != 0)
        return Status(Status::Code::InvalidArgument, "Invalid Password");
    key = std::move(made);
    return Status::Ok();
}

std::uint64_t BackupKey::Derivations() { return derivations.load(); }

bool BackupKey::Padded() const { return parameters_.version != kUnpaddedKeyVersion; }

std::size_t BackupKey::SealedLength(std::size_t n) const {
    // When padded, n rounds up to the next multiple of kPadStep, adding at least one byte for the
    // 0x80 marker: n = 2 * kPadStep gives 3 * kPadStep, plus the overhead.
    return (Padded() ? (n / kPadStep + 1) * kPadStep : n) + kSealOverhead;
}

// out must hold SealedLength(n) bytes: the nonce, then the ciphertext with its tag. The plain
// bytes may overlap out, hence memmove, and encryption runs in place.
void BackupKey::Seal(const std::uint8_t* plain, std::size_t n, std::string_view context, std::uint8_t* out) const {
    randombytes_buf(out, kNonceBytes);
    // Padded in place behind the nonce (ISO/IEC 7816-4: 0x80, then zeros), then encrypted there.
    unsigned char* text = out + kNonceBytes;
    std::memmove(text, plain, n);
    std::size_t length = n;
    // The padded length may not exceed the room SealedLength reserves.
    if (Padded()) sodium_pad(&length, text, n, kPadStep, SealedLength(n) - kSealOverhead);
    crypto_aead_xchacha20poly1305_ietf_encrypt(text, nullptr, text, length,
                                               reinterpret_cast<const unsigned char*>(context.data()), context.size(),
                                               nullptr, out, key_);
}

bool BackupKey::Open(const std::uint8_t* sealed, std::size_t n, std::string_view context, std::uint8_t* out,
                     std::size_t& length) const {
    // Anything shorter than a nonce and a tag cannot be a sealed block. out needs n -
    // kSealOverhead bytes; a bad tag or, for padded keys, bad padding returns false.
    if (n < kSealOverhead) return false;
    length = n - kSealOverhead;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(out, nullptr, nullptr, sealed + kNonceBytes, n - kNonceBytes,
                                                   reinterpret_cast<const unsigned char*>(context.data()),
                                                   context.size(), sealed, key_) != 0)
        return false;
    return !Padded() || sodium_unpad(&length, out, length, kPadStep) == 0;
}

// The tag key is a subkey of the data key under its own context, so tags never use the data key
// itself; the local copy is wiped once the state is keyed.
KeyedTag::KeyedTag(const BackupKey& key) : state_(std::make_unique<crypto_generichash_blake2b_state>()) {
    unsigned char subkey[crypto_generichash_KEYBYTES];
    static_assert(kKeyBytes == crypto_kdf_KEYBYTES);
    crypto_kdf_derive_from_key(subkey, sizeof subkey, 1, kTagContext, key.key_);
    crypto_generichash_init(state_.get(), subkey, sizeof subkey, kKeyedTagBytes);
    sodium_memzero(subkey, sizeof subkey);
}

KeyedTag::~KeyedTag() { sodium_memzero(state_.get(), sizeof *state_); }

void KeyedTag::Update(const void* data, std::size_t n) {
    crypto_generichash_update(state_.get(), static_cast<const unsigned char*>(data), n);
}

KeyedTag::Tag KeyedTag::Final() {
    Tag tag{};
    crypto_generichash_final(state_.get(), tag.data(), tag.size());
    return tag;
}

// Final ends the hash, so Matches is called once, after every Update; the comparison runs in
// constant time.
bool KeyedTag::Matches(const Tag& tag) {
    const Tag made = Final();
    return sodium_memcmp(made.data(), tag.data(), tag.size()) == 0;
}

std::string FolderContext(const KeyParameters& parameters, const SealId& stream) {
    return ContextStart("folder", parameters, stream);
}

// The record index and data size are part of the context, so a record sealed at one index or size
// will not open at another.
std::string RecordContext(const KeyParameters& parameters, const SealId& stream, std::uint32_t recordIndex,
                          std::uint32_t dataSize) {
    std::string context = ContextStart("record", parameters, stream);
    PutU32(context, recordIndex);
    PutU32(context, dataSize);
    return context;
}

std::string ChunkContext(const KeyParameters& parameters, const SealId& stream, const SealId& file,
                         std::uint32_t chunkIndex) {
    std::string context = ContextStart("chunk", parameters, stream);
    context.append(reinterpret_cast<const char*>(file.data()), file.size());
    PutU32(context, chunkIndex);
    return context;
}

KeyRing::~KeyRing() {
    for (std::string& password : passwords_) sodium_memzero(password.data(), password.size());
}

// Passwords keep their order of arrival without duplicates; tried_ counts how many of the first
// passwords were tried for each parameter set, so the order must not change.
void KeyRing::AddPassword(std::string_view password) {
    std::lock_guard lock(mutex_);
    if (std::find(passwords_.begin(), passwords_.end(), password) == passwords_.end())
        passwords_.emplace_back(password);
}

void KeyRing::AddKey(std::shared_ptr<const BackupKey> key) {
    std::lock_guard lock(mutex_);
    keys_.emplace(key->parameters(), std::move(key));
}

// Called with mutex_ held. One backup name may hold at most kMostKeysPerBackup parameter sets;
// sets it already holds stay allowed. With take false it only asks and records nothing.
bool KeyRing::Allowed(const KeyParameters& parameters, std::string_view backupName, bool take) {
    auto named = triedByName_.find(backupName);
    if (named == triedByName_.end()) {
        if (!take) return true;
        named = triedByName_.emplace(std::string(backupName), std::vector<KeyParameters>{}).first;
    }
    std::vector<KeyParameters>& ofName = named->second;
    if (std::find(ofName.begin(), ofName.end(), parameters) != ofName.end()) return true;
    if (ofName.size() >= kMostKeysPerBackup) return false;
    if (take) ofName.push_back(parameters);
    return true;
}

// Snapshots the passwords not yet tried for these parameters, tries them outside mutex_, then
// records how many were tried. Example: with three passwords and tried_ at 1, the second and third
// are tried; if the second opens the key, tries is 1 and tried_ becomes 2.
std::shared_ptr<const BackupKey> KeyRing::KeyFor(const KeyParameters& parameters, std::string_view backupName) {
    if (auto opened = OpenedKey(parameters)) return opened;
    if (!AcceptedWork(parameters).ok()) return nullptr;  // no password is tried on them
    // One derivation at a time; the state lock is not held through it, so a look at the keys
    // opened (the window's thread) never waits for one.
    std::lock_guard deriving(deriveMutex_);
    std::vector<std::string> untried;
    {
        std::lock_guard lock(mutex_);
        // Checked again under the lock: another thread may have opened this key while this one
        // waited for deriveMutex_.
        if (auto found = keys_.find(parameters); found != keys_.end()) return found->second;
        if (!Allowed(parameters, backupName, true)) return nullptr;
        untried.assign(passwords_.begin() + static_cast<std::ptrdiff_t>(tried_[parameters]), passwords_.end());
    }
    std::shared_ptr<const BackupKey> opened;
    std::size_t tries = 0;
    for (; tries < untried.size() && !opened; ++tries) {
        std::unique_ptr<BackupKey> key;
        if (BackupKey::Open(untried[tries], parameters, key).ok()) opened = std::move(key);
    }
    // The copied passwords are wiped before they are freed.
    for (std::string& password : untried) sodium_memzero(password.data(), password.size());
    std::lock_guard lock(mutex_);
    tried_[parameters] += tries;
    if (opened) keys_.emplace(parameters, opened);
    return opened;
}

std::shared_ptr<const BackupKey> KeyRing::OpenedKey(const KeyParameters& parameters) {
    std::lock_guard lock(mutex_);
    auto found = keys_.find(parameters);
    return found != keys_.end() ? found->second : nullptr;
}

// True when KeyFor could still try a password: no key is open, the work is accepted, some password
// is untried and the backup name has room for these parameters.
bool KeyRing::Untried(const KeyParameters& parameters, std::string_view backupName) {
    std::lock_guard lock(mutex_);
    if (keys_.count(parameters) || !AcceptedWork(parameters).ok()) return false;
    const auto found = tried_.find(parameters);
    const std::size_t tried = found != tried_.end() ? found->second : 0;
    return tried < passwords_.size() && Allowed(parameters, backupName, false);
}

// True once a password was tried for these parameters and none of them opened the key.
bool KeyRing::Refused(const KeyParameters& parameters) {
    std::lock_guard lock(mutex_);
    auto found = tried_.find(parameters);
    return found != tried_.end() && found->second > 0 && !keys_.count(parameters);
}

}  // namespace corvane
