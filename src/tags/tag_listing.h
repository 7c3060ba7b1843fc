#pragma once

// The listing of the tag set, each tag with its attributes, one line a tag.

#include "platform/output_stream.h"

namespace icaddlint {

// The tag set with each tag's attributes, one line a tag.
void writeTagListing(OutputStream& report);

}  // namespace icaddlint
