#include "read/high_bit_tables.h"

namespace icaddlint {

// Macintosh Roman, eight codes a row from 128.
HighBitTable MacHighBitTable = {
    "&Auml;",   "&Aring;", "&Ccedil;", "&Eacute;",   "&Ntilde;", "&Ouml;",   "&Uuml;",   "&aacute;",
    "&agrave;", "&acirc;", "&auml;",   "@a",         "&aring;",  "&ccedil;", "&eacute;", "&egrave;",
    "&ecirc;",  "&euml;",  "&iacute;", "&igrave;",   "&icirc;",  "&iuml;",   "&ntilde;", "&oacute;",
    "&ograve;", "&ocirc;", "&ouml;",   "@o",         "&uacute;", "&ugrave;", "&ucirc;",  "&uuml;",
    "*",        "&deg;",   "&cent;",   "&pound;   ", "(s)",      "&bull;",   "(p)",      "&bgr;",
    "(R)",      "(C)",     "(TM)",     "'",          "\"",       "=/",       "&AElig;",  "0",
    "infinity", " ",       " ",        " ",          "&yen;",    "&mgr;",    "&dgr;",    "&Sgr;",
    "&Pgr;",    "&pgr;",   " ",        "&aomacr;",   "&oomacr;", "&OHgr;",   "&aelig;",  "0",
    "&iquest;", "&iexcl;", " ",        " ",          "l",        "<<",       "(t)",      "&lt;&lt;",
    "&gt;&gt;", "...",     " ",        "@A",         "@A",       "@O",       "OE",       "&aelig;",
    "-",        "--",      "\"",       "\"",         "'",        "'",        " ",        "(d)",
    "&yuml;",   "@Y",      " ",        " ",          " ",        " ",        " ",        " ",
    " ",        " ",       " ",        " ",          " ",        "@A",       "@E",       "@A",
    "@E",       "@E",      "@I",       "@I",         "@I",       "@I",       "@O",       "@O",
    " ",        "@O",      "@U",       "@U",         "@U",       " ",        " ",        " ",
    " ",        " ",       " ",        " ",          " ",        " ",        " ",        "",
};

// IBM PC code page 437, eight codes a row from 128.
HighBitTable PcHighBitTable = {
    "&Ccedil;", "&uuml;",   "&eacute;", "&acirc;",  "&auml;",   "&agrave;", "&aring;",  "&ccedil;",
    "&ecirc;",  "&euml;",   "&egrave;", "&iuml;",   "&icirc;",  "&igrave;", "&Auml;",   "&Aring;",
    "&Eacute;", "&aelig;",  "&AElig;",  "&ocirc;",  "&ouml;",   "&ograve;", "&ucirc;",  "&ugrave;",
    "&yuml;",   "&Ouml;",   "&Uuml;",   "&cent;",   "&pound;",  "&yen;",    "Pt",       "l",
    "&aacute;", "&iacute;", "&oacute;", "&uacute;", "&ntilde;", "&Ntilde;", "&aomacr;", "&oomacr;",
    "&iquest;", " ",        " ",        "1/2",      "1/4",      "&iexcl;",  "&lt;&lt;", "&gt;&gt;",
    " ",        " ",        " ",        " ",        " ",        " ",        " ",        " ",
    " ",        " ",        " ",        " ",        " ",        " ",        " ",        " ",
    " ",        " ",        " ",        " ",        " ",        " ",        " ",        " ",
    " ",        " ",        " ",        " ",        " ",        " ",        " ",        " ",
    " ",        " ",        " ",        " ",        " ",        " ",        " ",        " ",
    " ",        " ",        " ",        " ",        " ",        " ",        " ",        " ",
    "&agr;",    "&bgr;",    "&Ggr;",    "&Pgr;",    "&Sgr;",    "&sgr;",    "&mgr;",    "&tgr;",
    "&Fgr;",    "&thgr;",   "&OHgr;",   "&dgr;",    "infinity", "0",        " ",        " ",
    " ",        " ",        " ",        " ",        " ",        " ",        " ",        " ",
    "&deg;",    "&bull;",   "&bull;",   " ",        " ",        " ",        " ",        "",
};

}  // namespace icaddlint
