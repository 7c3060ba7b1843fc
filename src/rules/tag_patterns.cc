/*
 * Ends a pass by settling the tags still open, and runs the rules against the outcomes interface.
 */
#include "rules/tag_patterns.h"

namespace icaddlint {

void TagPatterns::endOfInput() {
  if (closings_ != nullptr) {
    for (int depth = openTags_.stackDepth(); depth > 0;) {
      // Lowered first, so that poppedInstance() and textAtPush_[depth] both belong to the entry
      // just removed.
      openTags_.setStackDepth(--depth);
      if (textRead_ != textAtPush_[depth]) closings_->markHoldsText(openTags_.poppedInstance());
    }
    return;  // a pass that only marks reports nothing
  }
  outcomes_.endOfInput();
}

void TagPatterns::handleTag(TagCode code) { handleTagWith(code, outcomes_); }

void TagPatterns::handleTagByEveryRule(TagCode code) { handleTagFully(code, outcomes_); }

}  // namespace icaddlint
