/*
 * Checks an image against the MD5 sum its session records. CheckImageChecksum first walks the
 * folder tree with CheckFolderTree on a file opened just for that. RecordedSum then has libisofs
 * import the image, under the library lock, to learn the recorded sum and the block range it
 * covers. Last, those blocks are read in 1 MiB chunks, hashed and compared with the recorded sum,
 * with progress reported after each chunk.
 */
#include "disc/ImageChecksum.h"

#include <memory>

#include "disc/DiscLibrary.h"
#include "disc/FolderTreeCheck.h"
#include "disc/IsoBurn.h"
#include "platform/FileLayer.h"

namespace corvane {

namespace {

constexpr std::uint64_t kBlock = 2048;
// 512 blocks of 2048 bytes: each read and progress report covers 1 MiB.
constexpr std::uint64_t kBlocksPerRead = 512;

struct ImageRelease {
    void operator()(IsoImage* image) const { iso_image_unref(image); }
};

// The session's recorded sum and the blocks it covers: found false when none is recorded.
Status RecordedSum(const std::string& imagePath, bool& found, std::uint32_t& start, std::uint32_t& end,
                   char md5[16]) {
    DiscLibrary::Lock lock;
    IsoImage* raw = nullptr;
    if (iso_image_new("", &raw) < 0) return Status(Status::Code::Unavailable, "libisofs cannot make an image");
    std::unique_ptr<IsoImage, ImageRelease> image(raw);
    IsoDataSource* source = nullptr;
    int result = iso_data_source_new_from_file(imagePath.c_str(), &source);
    IsoReadOpts* options = nullptr;
    if (result >= 0) result = iso_read_opts_new(&options, 0);
    if (result >= 0) {
        // A 0 here lets the AAIP attributes be read, since the sums are found through one.
        iso_read_opts_set_no_aaip(options, 0);  // where the sums lie is an AAIP attribute
        iso_read_opts_set_no_md5(options, 2);   // load the sums; the blocks are compared below
        IsoReadImageFeatures* features = nullptr;
        result = iso_image_import(image.get(), source, options, &features);
        // Only the image's session sum is used, so the features are freed at once.
        if (features) iso_read_image_features_destroy(features);
        iso_read_opts_free(options);
    }
    if (source) iso_data_source_unref(source);
    if (result < 0)
        return Status(Status::Code::Corrupt, std::string("its ISO 9660 volume cannot be read: ") + iso_error_to_msg(result));
    result = iso_image_get_session_md5(image.get(), &start, &end, md5, 0);
    // Any result other than 1, including an error, counts as no recorded sum and still returns Ok.
    found = result == 1;
    return Status::Ok();
}

}  // namespace

Status CheckImageChecksum(const std::string& imagePath, bool& recorded, const std::atomic<int>* cancel,
                          const std::function<void(std::uint64_t read, std::uint64_t covered)>& progress) {
    DiscLibrary::User library;
    recorded = false;
    std::uint32_t start = 0, end = 0;
    char expected[16] = {};
    // libisofs imports the whole folder tree to find the sum: a tree that loops would never end.
    std::unique_ptr<File> image;
    Status s = DefaultFileSystem().OpenRead(imagePath, image);
    if (s.ok()) s = CheckFolderTree(*image, cancel);
    // The file is closed before libisofs opens the same path again in RecordedSum.
    if (image) image->Close();
    if (!s.ok()) return s;
    s = RecordedSum(imagePath, recorded, start, end, expected);
    if (!s.ok() || !recorded) return s;

    std::unique_ptr<File> in;
    s = DefaultFileSystem().OpenRead(imagePath, in);
    // start is 32-bit but kBlock is 64-bit, so the offset is computed in 64 bits. Block 3,000,000
    // becomes byte 6,144,000,000 without wrapping.
    if (s.ok()) s = in->Seek(static_cast<std::int64_t>(start * kBlock), SeekFrom::Start);
    if (!s.ok()) return s;
    void* context = nullptr;
    if (iso_md5_start(&context) < 0) return Status(Status::Code::Unavailable, "libisofs cannot compute MD5 sums");
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBlock * kBlocksPerRead);
    // The blocks run from start up to but not including end. With start 0 and end 1000, one chunk
    // of 512 blocks is read, then one of 488.
    for (std::uint64_t block = start; s.ok() && block < end;) {
        if (cancel && cancel->load()) {
            s = Status(Status::Code::Cancelled, "the check was cancelled");
            break;
        }
        const std::uint64_t n = std::min<std::uint64_t>(kBlocksPerRead, end - block) * kBlock;
        std::size_t got = 0;
        s = in->ReadFull(buffer.get(), n, got);
        if (s.ok() && got < n)
            s = Status(Status::Code::Corrupt, "the image ends before the last block its MD5 sum covers (it was cut short)");
        // n is at most 1 MiB, so the cast to int cannot overflow.
        if (s.ok()) iso_md5_compute(context, buffer.get(), static_cast<int>(n));
        block += n / kBlock;
        // In the start 0, end 1000 example, this reports 1,048,576 and then 2,048,000 bytes out of
        // 2,048,000.
        if (progress) progress((block - start) * kBlock, (std::uint64_t{end} - start) * kBlock);
    }
    char actual[16] = {};
    // The context is ended on every path, also after a cancel or a failed read, before the status
    // is returned.
    iso_md5_end(&context, actual);
    if (!s.ok()) return s;
    if (!iso_md5_match(expected, actual))
        return Status(Status::Code::Corrupt, "its blocks do not match the MD5 sum recorded for its session");
    return Status::Ok();
}

}  // namespace corvane
