#pragma once

// The global program's run: a source rewritten by the rules of a rule file.

#include <string>
#include <vector>

namespace icaddlint::global {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// global SOURCE RESULT RULEFILE [/s] [/w], args without the program's name:
// writes SOURCE rewritten by the rules of RULEFILE to RESULT. Gives the exit
// status; on failure message holds the line for standard error, without its
// line feed, and RESULT is removed if it was opened.
int runGlobal(const std::vector<std::string>& args, const std::string& rulesDirectory, std::string& message);

}  // namespace icaddlint::global
