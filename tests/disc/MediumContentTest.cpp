// What a rewritable medium holds, found through libburn's stdio pseudo-drive over a file made by
// the real tools: libburn calls every such medium blank, so only its first blocks can tell
// that recording would destroy a file system, an archive or data of any kind.

#include <gtest/gtest.h>

#include <cstdlib>

#include "disc/DiscImage.h"
#include "disc/DriveTestUtil.h"
#include "disc/OpticalRecorder.h"
#include "support/ScratchFolder.h"

namespace corvane::test {
namespace {

struct Medium {
    const char* what;
    const char* make;   // shell command that fills "$1" (a 4 MiB file of zeros) with the medium's content
    const char* named;  // in the note; "" for a blank medium
};

const Medium kMedia[] = {
    {"zeros", "true", ""},
    {"UDF, as a desktop formats a rewritable disc", "mkudffs --media-type=hd --label='Holiday UDF' \"$1\" >/dev/null",
     "the UDF volume \"Holiday UDF\""},
    {"UDF on 2048-byte blocks, as on a DVD-RAM", "mkudffs --media-type=dvdram --label='Old DVD-RAM' \"$1\" >/dev/null",
     "the UDF volume \"Old DVD-RAM\""},
    {"FAT", "mkfs.fat -n PHOTOS \"$1\" >/dev/null", "a FAT file system \"PHOTOS\""},
    {"ext2", "mke2fs -q -t ext2 -L notes -F \"$1\"", "an ext2, ext3 or ext4 file system \"notes\""},
    {"tar", "mkdir -p \"$1.d\" && echo kept >\"$1.d/a\" && tar -cf \"$1\" -C \"$1.d\" .", "a tar archive"},
    {"ISO 9660", "mkdir -p \"$1.d\" && xorriso -as mkisofs -quiet -V OLD_DISC -J -o \"$1\" \"$1.d\" 2>/dev/null",
     "the volume \"OLD_DISC\""},
    {"a few bytes of anything at block 20", "printf 'keep me' | dd of=\"$1\" bs=2048 seek=20 conv=notrunc 2>/dev/null",
     "data of an unknown kind"},
};

TEST(MediumContent, EveryKindOfContentIsNamedAndNothingIsWrittenWithoutTheAnswer) {
    for (const Medium& medium : kMedia) {
        SCOPED_TRACE(medium.what);
        ScratchFolder scratch;
        const std::string file = scratch / "disc.img";
        const std::string command = "set -- '" + file + "'; truncate -s 4M \"$1\" && " + medium.make;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string before = ReadWholeFile(file);
        const bool blank = *medium.named == '\0';

        OpticalRecorder drive("stdio:" + file);
        EXPECT_EQ(QueryFlags(drive), blank ? MEDIA_WRITABLE | MEDIA_BLANK : MEDIA_HOLDS_DATA);
        if (!blank) {
            EXPECT_EQ(drive.MediumNote(), "This disc holds " + std::string(medium.named) + ".");
        }

        DiscImage image(scratch / "staging");
        ASSERT_TRUE(image.Add({"data.cvn", scratch.WriteFile("staged", "bytes")}, false, {1 << 20, 0}).ok());
        image.SetVolumeId("STICK 0812251430");
        QuietProgress progress;
        const Status recorded = drive.Record(image, "STICK 0812251430", false, true, progress);
        if (blank) {
            EXPECT_TRUE(recorded.ok()) << recorded.message();
            continue;
        }
        EXPECT_EQ(recorded.code(), Status::Code::Unavailable);
        EXPECT_NE(recorded.message().find(medium.named), std::string::npos) << recorded.message();
        EXPECT_EQ(ReadWholeFile(file), before) << "not a byte is written without the user's answer";
    }
}

}  // namespace
}  // namespace corvane::test
