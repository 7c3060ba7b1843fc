#pragma once

// A place in the stream a run reads, and where it lies in the source once
// located.

#include <cstdint>

namespace icaddlint {

// A place in the stream the run reads: position counts its characters from
// 1, line its line feeds from 1. Position 0 is the whole file. Where the
// source differs from that stream (translated characters, Macintosh line
// ends) the locator adds the place in the source file.
struct Place {
  int64_t position = 0;
  int64_t line = 0;
  // The character's number among all the stream's characters, from 1, where
  // it differs from position: the characters of a tag's attributes are read
  // past without being counted. 0: the same as position.
  int64_t index = 0;
  // Filled by the locator: where what the place names begins in the source
  // (a tag at its "<", a character at itself): byte offset from 0, line and
  // column from 1 as an editor shows the source; -1 until located. Columns
  // count characters; byteColumn counts bytes from the line's start, and
  // displayColumn screen columns (tab stops every 8, East Asian wide
  // characters 2), all from 1.
  int64_t sourceOffset = -1;
  int64_t sourceLine = 0;
  int64_t sourceColumn = 0;
  int64_t sourceByteColumn = 0;
  int64_t sourceDisplayColumn = 0;
  // Where it ends: the byte offset just past it, the line of its last
  // character and the column (in characters) just past that one.
  int64_t sourceEndOffset = -1;
  int64_t sourceEndLine = 0;
  int64_t sourceEndColumn = 0;
  // Set for a baseline or SARIF (see fingerprint.h); 0 until then.
  uint64_t fingerprint = 0;
  bool inBaseline = false;  // a baseline given lists it: SARIF's "unchanged"

  static Place at(int64_t position, int64_t line, int64_t index = 0) {
    Place place;
    place.position = position;
    place.line = line;
    place.index = index;
    return place;
  }
  int64_t streamIndex() const { return index > 0 ? index : position; }
  bool wholeFile() const { return position == 0; }
};

}  // namespace icaddlint
