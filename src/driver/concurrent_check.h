#pragma once

// The check of a repaired copy while it is being written, on a thread of its
// own, so that a fix run can tell what is left without reading the copy again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "findings/file_report.h"
#include "findings/sink.h"

namespace icaddlint {

// Checks a repaired copy while it is being written: the bytes that reach the
// target are handed over piece by piece to a check run on a thread of its
// own, so that the check takes hardly longer than the writing. Memory stays
// bounded: the writer waits while a few pieces are in flight. Where there
// are no threads (the browser), nothing is checked here and counts() says
// so, and the caller checks the copy afterwards.
class ConcurrentCheck {
 public:
  explicit ConcurrentCheck(const RunSettings& settings);
  ~ConcurrentCheck();
  ConcurrentCheck(const ConcurrentCheck&) = delete;
  ConcurrentCheck& operator=(const ConcurrentCheck&) = delete;

  // The next bytes of the copy.
  void take(std::string_view bytes);
  // The same, kept as they are: bytes is given a string of a piece read
  // before, or left empty.
  void take(std::string& bytes);
  // The copy is complete (or will not be: the check is then dropped).
  void finish();
  // After finish: what the check of the copy counted, or nothing when the
  // check could not be made from the stream alone (it would have had to
  // read the copy again, or ran out of memory): the caller then checks the
  // file.
  std::optional<FindingCounts> counts();

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace icaddlint
