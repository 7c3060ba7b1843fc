#pragma once

// The report of one file as the renderers take it: its findings, statistics
// and census.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "encoding/source_encoding.h"
#include "findings/finding.h"
#include "read/source_events.h"

namespace icaddlint {

// The counts of a run's first pass that the report sums up.
struct Statistics {
  int64_t characters = 0;          // in the stream the run reads
  int64_t lines = 0;               // line feeds in that stream, plus one
  int64_t longestLine = 0;         // visible characters of the longest line
  int64_t enclosedCharacters = 0;  // visible text inside a paired tag
  int64_t notEnclosedCharacters = 0;
  int64_t strayGreaterThan = 0;
  int64_t strayAmpersand = 0;
  int64_t unterminatedTags = 0;
  // Index n counts runs of exactly n line feeds; the last, runs of ten or more.
  std::array<int64_t, 11> returnRuns{};
};

// One line of the tag census: a legal tag ("<para>", "</para>") or a text
// that names no tag, and how often it occurs.
struct CensusEntry {
  std::string tag;
  int64_t count = 0;
  bool legal = true;
};

// Everything the renderers for tools read about one source.
struct FileReport {
  std::string name;  // as given on the command line
  // Its place among all the files of the run, counted from 0 before a
  // shard of them is taken; -1 where not known.
  int64_t index = -1;
  bool fixRun = false;
  RunSettings settings;  // the options it was made with, as the reports name them
  // In the order of their places; whole-file findings (no place) last.
  std::vector<Finding> findings;
  // Per rule, the findings past the listing limit, counted only.
  std::array<int64_t, kRuleCount> notListed{};
  Statistics statistics;
  std::vector<CensusEntry> census;  // unknown texts first, as the classic census lists them
  // By the modern form's severities; classicErrors, the errors the classic
  // report counts.
  int64_t errors = 0;
  int64_t warnings = 0;
  int64_t notes = 0;
  int64_t classicErrors = 0;
  // What the reading showed about UTF-8, for the notes on standard error.
  SourceFacts sourceFacts;
  // Set when the file could not be done at all; its reason.
  std::string failure;
};

// How the gnu lines count columns: as a terminal shows them (tab stops
// every 8, East Asian wide characters 2), in bytes from the line's start,
// or in characters.
enum class ColumnUnit { kDisplay, kByte, kChar };

// What one invocation reports: one document for all its files.
struct ReportDocument {
  std::string toolName = "icaddlint";
  ColumnUnit columnUnit = ColumnUnit::kDisplay;
  std::string toolVersion;
  std::vector<FileReport> files;
  // The gnu lines' severities and rule ids in colour, for a terminal.
  bool colour = false;
  // A baseline was given: SARIF results say whether each is new.
  bool withBaseline = false;
  // The folder the run started in, which relative names are below.
  std::string baseDirectory;
};

}  // namespace icaddlint
