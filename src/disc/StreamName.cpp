#include "disc/StreamName.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "disc/DiscImage.h"
#include "platform/TextCodec.h"

namespace corvane {

namespace {

// A stream's name on the disc holds at most the 64 UTF-16 characters of a Joliet name (the
// disc refuses longer ones), with room for stream numbers of up to this many digits.
constexpr int kMaxDiscName = 64;
constexpr int kMaxSequenceDigits = 6;

// The bytes of the UTF-8 character that starts with this byte.
std::size_t Utf8CharLength(unsigned char lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// A character that cannot stand in a file name on the disc: '/', or a control character
// (C0, DEL, and C1, which UTF-8 writes as 0xC2 0x80..0x9F).
bool IsUnfitInName(std::string_view character) {
    auto lead = static_cast<unsigned char>(character[0]);
    // Joliet names and Windows take none of these: a disc's Joliet names would differ from its
    // Rock Ridge names, and the backup name read through Joliet from the one recorded.
    constexpr std::string_view kRefused = "/\\*:;?\"<>|";
    if (character.size() == 1) return lead < 0x20 || lead == 0x7F || kRefused.find(character[0]) != std::string_view::npos;
    return lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

}  // namespace

std::string FormatBackupTimeStamp(std::int64_t time) {
    auto t = static_cast<std::time_t>(time);
    std::tm local{};
    if (!::localtime_r(&t, &local)) return "0000000000";
    char text[32];
    std::strftime(text, sizeof text, "%y%m%d%H%M", &local);
    return text;
}

std::string MakeBackupName(const std::string* label, std::string_view timeStamp) {
    // Spaces around the label and dots before it are dropped: names start with neither (a dot
    // would hide the images), and a blank label counts as none.
    std::string text = label ? StoredTextToUtf8(*label) : std::string();
    text.erase(0, std::min(text.find_first_not_of(" ."), text.size()));
    text.erase(std::min(text.find_last_not_of(' ') + 1, text.size()));
    if (text.empty()) text = "unknown";
    const int room = kMaxDiscName - static_cast<int>(timeStamp.size() + 1 + 1 + kMaxSequenceDigits + 4);
    std::string name;
    for (std::size_t at = 0; at < text.size();) {
        std::string_view character = std::string_view(text).substr(at, Utf8CharLength(static_cast<unsigned char>(text[at])));
        at += character.size();
        std::string longer = name;
        longer += IsUnfitInName(character) ? std::string_view("_") : character;
        if (Utf16Length(longer) > room) break;
        name = std::move(longer);
    }
    name += ' ';
    name += timeStamp;
    return name;
}

std::string MakeStreamName(std::string_view backupName, int sequence) {
    std::string name(backupName);
    name += ' ';
    name += std::to_string(sequence);
    name += ".cvn";
    return name;
}

bool ParseStreamName(std::string_view fileName, StreamNameParts& parts) {
    constexpr std::string_view kExtension = ".cvn";
    if (fileName.size() < kExtension.size()) return false;
    std::string_view tail = fileName.substr(fileName.size() - kExtension.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != kExtension[i]) return false;
    std::string_view title = fileName.substr(0, fileName.size() - kExtension.size());

    auto lastSpace = title.rfind(' ');
    if (lastSpace == std::string_view::npos) return false;
    std::string_view number = title.substr(lastSpace + 1);
    if (number.empty() || number.size() > 10) return false;
    long long sequence = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return false;
        sequence = sequence * 10 + (c - '0');
    }
    std::string_view rest = title.substr(0, lastSpace);
    auto stampSpace = rest.rfind(' ');
    if (stampSpace == std::string_view::npos) return false;
    parts.label = std::string(rest.substr(0, stampSpace));
    parts.timeStamp = std::string(rest.substr(stampSpace + 1));
    parts.sequence = sequence;
    return true;
}

std::string BackupNameOfStream(std::string_view streamPath) {
    const std::string_view fileName = streamPath.substr(streamPath.rfind('/') + 1);
    StreamNameParts parts;
    return ParseStreamName(fileName, parts) ? parts.label + " " + parts.timeStamp : std::string(fileName);
}

}  // namespace corvane
