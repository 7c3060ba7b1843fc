/*
 * Maps a tag code to its spelling, end-tag flag, zone and required container. The code is the
 * row's index, so moving or inserting a row renumbers the tags after it.
 */
#include "tags/tag_table.h"

namespace icaddlint {

namespace {
// Must equal the index of the list row, counted from 0, because litem and lhead store it as their
// container.
constexpr TagCode kList = 7;
}

const TagEntry TagTable[kEndTagOffset] = {
    {"<para>", 0, 1, 0},  {"<it>", 0, 0, 0},        {"<b>", 0, 0, 0},         {"<lit>", 0, 0, 0},
    {"<other>", 0, 0, 0}, {"<litem>", 0, 0, kList}, {"<lhead>", 0, 0, kList}, {"<list>", 0, 1, 0},
    {"<h1>", 0, 1, 0},    {"<h2>", 0, 1, 0},        {"<h3>", 0, 1, 0},        {"<h4>", 0, 1, 0},
    {"<h5>", 0, 1, 0},    {"<h6>", 0, 1, 0},        {"<toc>", 0, 2, 0},       {"<toc1>", 0, 2, 0},
    {"<toc2>", 0, 2, 0},  {"<toc3>", 0, 2, 0},      {"<toc4>", 0, 2, 0},      {"<toc5>", 0, 2, 0},
    {"<toc6>", 0, 2, 0},  {"<term>", 0, 0, 0},      {"<au>", 0, 0, 0},        {"<box>", 0, 0, 0},
    {"<note>", 0, 0, 0},  {"<bq>", 0, 0, 0},        {"<fig>", 0, 0, 0},       {"<fn>", 0, 0, 0},
    {"<lang>", 0, 0, 0},  {"<ti>", 0, 0, 0},        {"<pp>", 0, 0, 0},        {"<anchor>", 1, 0, 0},
    {"<ipp>", 1, 0, 0},   {"<xref>", 1, 0, 0},
    // Entries kTagCount to kEndTagOffset - 1 stay empty.
};

}  // namespace icaddlint
