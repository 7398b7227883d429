/*
 * Adapts a drive grabbed through libburn to MediumControl. Each query forwards to one libburn call
 * and turns a failed or non-positive answer into 0, false or an empty string. WriteRefusal builds
 * a one-track disc that is never written and lets libburn's write checks say whether this medium
 * would be refused. DriveBlocks presents the medium as a read-only File whose position is set by
 * Seek from the start, and each Medium owns one such reader. The raw drive pointer is stored but
 * never released here.
 */
#include "disc/LibburnMedium.h"

#include "disc/DiscLibrary.h"

namespace corvane {

namespace {

constexpr off_t kProbeTrackBytes = 1 << 20;  // the size of the track the write checks ask about

// Any libburn status not listed here becomes Unusable.
DiscState StateOf(burn::burn_disc_status status) {
    switch (status) {
        case burn::BURN_DISC_BLANK:
            return DiscState::Blank;
        case burn::BURN_DISC_APPENDABLE:
            return DiscState::Appendable;
        case burn::BURN_DISC_FULL:
            return DiscState::Full;
        case burn::BURN_DISC_EMPTY:
            return DiscState::Empty;
        default:
            return DiscState::Unusable;
    }
}

// The medium as a file to read, block by block, with burn_read_data. What cannot be read (the
// unwritten blocks of a blank medium) reads as its end.
class DriveBlocks final : public File {
  public:
    explicit DriveBlocks(burn::burn_drive* drive) : drive_(drive) {}
    Status Read(void* buffer, std::size_t n, std::size_t& got) override {
        got = 0;
        // Reads only start on a 2048-byte block boundary. A position off the boundary, such as 100
        // after Seek(100), gives got = 0, which looks like the end of the file.
        if (position_ % 2048 != 0) return Status::Ok();
        off_t read = 0;
        // bit1: a blank medium has nothing to read, which is no error; bit2: no retries.
        burn::burn_read_data(drive_, position_, static_cast<char*>(buffer), static_cast<off_t>(n), &read, 2 | 4);
        // A zero or negative count from libburn becomes 0, so a failed read also looks like the
        // end. If a read returns, say, 3000 bytes, the position becomes 3000 and every later read
        // returns nothing.
        got = read > 0 ? static_cast<std::size_t>(read) : 0;
        position_ += static_cast<off_t>(got);
        return Status::Ok();
    }
    Status Seek(std::int64_t offset, SeekFrom from, std::uint64_t* newPosition) override {
        // Only absolute, non-negative seeks are served; any other seek gets the NotImplemented
        // status.
        if (from != SeekFrom::Start || offset < 0) return ReadOnly();
        position_ = static_cast<off_t>(offset);
        if (newPosition) *newPosition = static_cast<std::uint64_t>(offset);
        return Status::Ok();
    }
    Status Write(const void*, std::size_t) override { return ReadOnly(); }
    Status Length(std::uint64_t&) override { return ReadOnly(); }
    Status Truncate(std::uint64_t) override { return ReadOnly(); }
    Status Close() override { return Status::Ok(); }

  private:
    static Status ReadOnly() { return Status(Status::Code::NotImplemented, "a disc in a drive is only read here"); }
    burn::burn_drive* drive_;
    off_t position_ = 0;
};

class Medium final : public MediumControl {
  public:
    explicit Medium(burn::burn_drive* drive) : drive_(drive), blocks_(drive) {}

    int Profile() override {
        int profile = 0;
        char name[80] = "";
        // burn_disc_get_profile answers 1 when it could tell the profile; any other answer gives
        // 0.
        return burn::burn_disc_get_profile(drive_, &profile, name) == 1 ? profile : 0;
    }
    DiscState State() override { return StateOf(burn::burn_disc_get_status(drive_)); }
    bool Erasable() override { return burn::burn_disc_erasable(drive_) == 1; }
    bool Unformatted() override {
        int status = 0, formats = 0;
        off_t size = 0;
        unsigned blockLength = 0;
        // True only when the format query succeeds and reports the medium as unformatted. The
        // size, block length and format count are fetched only because the call needs places to
        // store them.
        return burn::burn_disc_get_formats(drive_, &status, &size, &blockLength, &formats) == 1 &&
               status == BURN_FORMAT_IS_UNFORMATTED;
    }
    std::uint64_t DefaultFormatSize() override {
        int type = 0;
        off_t size = 0;
        unsigned tdp = 0;
        // Takes the size of format descriptor 0; a failed query or a size of 0 or less gives 0.
        return burn::burn_disc_get_format_descr(drive_, 0, &type, &size, &tdp) == 1 && size > 0
                   ? static_cast<std::uint64_t>(size)
                   : 0;
    }
    std::uint64_t AvailableSpace() override {
        // The free space is asked for under a set of write options, so a default set is made only
        // for this query and freed right after it. Without options the answer is 0.
        burn::burn_write_opts* options = burn::burn_write_opts_new(drive_);
        if (!options) return 0;
        const off_t room = burn::burn_disc_available_space(drive_, options);
        burn::burn_write_opts_free(options);
        return room > 0 ? static_cast<std::uint64_t>(room) : 0;
    }
    std::uint32_t LeadOutBlock() override {
        int start = 0, end = 0;
        // Takes the end block; failure, or an end of 0 or less, gives 0.
        return burn::burn_drive_get_start_end_lba(drive_, &start, &end, 0) == 1 && end > 0
                   ? static_cast<std::uint32_t>(end)
                   : 0;
    }
    std::string WriteRefusal() override {
        // One data track stands for the disc: what libburn says of it is what it says of the
        // medium. Without the means to ask, the write itself will say.
        burn::burn_source* source = burn::burn_file_source_new("/dev/null", nullptr);
        // options stays null when the source could not be made, so the single check below covers
        // both failures and frees the source if only that was made.
        burn::burn_write_opts* options = source ? burn::burn_write_opts_new(drive_) : nullptr;
        if (!options) {
            if (source) burn::burn_source_free(source);
            return {};
        }
        burn::burn_disc* disc = burn::burn_disc_create();
        burn::burn_session* session = burn::burn_session_create();
        burn::burn_track* track = burn::burn_track_create();
        burn::burn_disc_add_session(disc, session, BURN_POS_END);
        // A mode-1 data track of kProbeTrackBytes (1 MiB). Only its size and mode reach the
        // checks, since nothing is written from /dev/null.
        burn::burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
        burn::burn_track_set_source(track, source);
        burn::burn_track_set_size(track, kProbeTrackBytes);
        burn::burn_session_add_track(session, track, BURN_POS_END);
        // With multi-session off, the checks judge a disc that would be closed after the write.
        burn::burn_write_opts_set_multi(options, 0);
        // reasons starts empty, so a refusal that comes with no text falls back to the generic
        // message.
        char reasons[BURN_REASONS_LEN] = "";
        std::string refusal;
        // Quietly (bit1 of the first, silent in the second): the reasons are the answer.
        if (burn::burn_write_opts_auto_write_type(options, disc, reasons, 2) == burn::BURN_WRITE_NONE ||
            burn::burn_precheck_write(options, disc, reasons, 1) != 1)
            refusal = reasons[0] ? reasons : "the drive cannot write this disc";
        // Everything built above is freed whether or not a refusal was found.
        burn::burn_write_opts_free(options);
        burn::burn_disc_free(disc);
        burn::burn_session_free(session);
        burn::burn_track_free(track);
        burn::burn_source_free(source);
        DiscLibrary::TakeMessages();  // the checks' own chatter
        while (!refusal.empty() && (refusal.back() == '\n' || refusal.back() == ' ')) refusal.pop_back();
        // The trailing newlines and spaces have been stripped, so "no room\n " comes back as "no
        // room".
        return refusal;
    }

    void Format(std::uint64_t size, int flag) override {
        // libburn runs the format and the erase in the background, so these return without a
        // result. Progress is read through Working and the outcome through WroteWell.
        burn::burn_disc_format(drive_, static_cast<off_t>(size), flag);
    }
    void Blank(bool fast) override { burn::burn_disc_erase(drive_, fast ? 1 : 0); }
    bool Working(int& percent) override {
        burn::burn_progress state{};
        const bool busy = burn::burn_drive_get_status(drive_, &state) != burn::BURN_DRIVE_IDLE;
        // Widened to 64 bits before multiplying, so large sector counts cannot overflow: 1500 of
        // 6000 sectors gives 25. With no total the percentage is 0.
        percent = state.sectors > 0 ? static_cast<int>(std::int64_t{state.sector} * 100 / state.sectors) : 0;
        return busy;
    }
    bool WroteWell() override { return burn::burn_drive_wrote_well(drive_) == 1; }
    bool ReAssess() override { return burn::burn_drive_re_assess(drive_, 0) == 1; }

    // The same reader is returned on every call, so its position carries over from one caller to
    // the next.
    File& Blocks() override { return blocks_; }

  private:
    burn::burn_drive* drive_;
    DriveBlocks blocks_;
};

}  // namespace

std::unique_ptr<MediumControl> LibburnMedium(burn::burn_drive* drive) { return std::make_unique<Medium>(drive); }

}  // namespace corvane
