#pragma once
// The medium of a drive grabbed through libburn, as the recorder asks about it.

#include <memory>

#include "disc/IsoBurn.h"
#include "disc/MediumControl.h"

namespace corvane {

// The calls go to the drive, which must stay grabbed while this lives.
std::unique_ptr<MediumControl> LibburnMedium(burn::burn_drive* drive);

}  // namespace corvane
