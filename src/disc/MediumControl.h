#pragma once
// The calls the optical recorder makes about the medium in its grabbed drive, one by one: the
// real ones go to libburn (LibburnMedium.h); tests script drives and media this machine does
// not have (a new BD-RE, a 74-minute CD-RW, a drive that only reads DVDs).

#include <cstdint>
#include <string>

#include "disc/MediaDecision.h"
#include "platform/FileLayer.h"

namespace corvane {

class MediumControl {
  public:
    virtual ~MediumControl() = default;

    // MMC profile number (burn_disc_get_profile); 0xffff a stdio file.
    virtual int Profile() = 0;
    virtual DiscState State() = 0;
    virtual bool Erasable() = 0;
    // The medium is not formatted yet (burn_disc_get_formats).
    virtual bool Unformatted() = 0;
    // Bytes the format that formatting with the default size makes: the first format the
    // medium offers (burn_disc_get_format_descr); 0 when none is listed.
    virtual std::uint64_t DefaultFormatSize() = 0;
    // Bytes that can be written now (burn_disc_available_space); 0 for a medium that must be
    // blanked or formatted first.
    virtual std::uint64_t AvailableSpace() = 0;
    // Where the lead-out of a CD may start at the latest, from its ATIP
    // (burn_drive_get_start_end_lba): the blocks a blanked CD-RW holds; 0 when not known.
    virtual std::uint32_t LeadOutBlock() = 0;
    // Why the drive cannot write this medium as it is or once prepared (libburn's checks, asked
    // quietly); empty when it can.
    virtual std::string WriteRefusal() = 0;

    // Starts formatting (burn_disc_format with these arguments) or blanking; both go on in the
    // drive until Working says false.
    virtual void Format(std::uint64_t size, int flag) = 0;
    virtual void Blank(bool fast) = 0;
    // Whether the drive is still formatting or blanking, and how far it is (0 to 100).
    virtual bool Working(int& percent) = 0;
    virtual bool WroteWell() = 0;
    // Reads the medium's state again after it changed (burn_drive_re_assess): libburn does not
    // after formatting.
    virtual bool ReAssess() = 0;

    // The medium's blocks, for what they hold.
    virtual File& Blocks() = 0;
};

}  // namespace corvane
