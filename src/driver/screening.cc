/*
 * Decides whether a file is taken for checking, and words the refusal when it is not. screenSource
 * gathers the first bytes and the classifier's number, tests them in a fixed order, and gives back
 * either a source at its first byte or null with a filled Refusal. The Refusal carries what both
 * renderings need, so writeClassicRefusal and refusalReason work from it without going back to the
 * file. Both take format names from one table, and file names inside suggested commands pass
 * through shellWord.
 */
#include "driver/screening.h"

#include <array>
#include <optional>
#include <string_view>

#include "render/text.h"
#include "version.h"

namespace icaddlint {

namespace {

// More slots than names: those past the last name, 52 to 59, hold null pointers, which formatName
// turns into "unknown".
constexpr int kFormatSlots = 60;

// The names of the formats the recogniser reports; those from 44 on are
// the formats users meet today.
constexpr std::array<const char*, kFormatSlots> FormatNameTable = {
    "unknown",
    "ASCII",
    "EBSDIC",
    "unknown",
    "WordStar",
    "MicroSoft Word",
    "WordPerfect 4",
    "WordPerfect 5.0/5.1",
    "PFS First Choice",
    "Word Star",
    "MultiMate",
    "Volkswriter",
    "unknown",
    "IBM Writing Assistant",
    "Total Word",
    "DisplayWrite",
    "OfficeWriter",
    "XY Write",
    "Navy DIF",
    "MicroSoft RTF",
    "unknown",
    "unknown",
    "AdvanceWrite Plus",
    "Q&A",
    "Lotus Manuscript",
    "Rapid File",
    "Wang PC",
    "PeachText",
    "Enable",
    "FrameWork",
    "Dec DX",
    "Mass 11",
    "Final Form Text",
    "unknown",
    "Interleaf Publisher",
    "unknown",
    "Legacy",
    "unknown",
    "unknown",
    "unknown",
    "unknown",
    "unknown",
    "Windows Writer",
    "Word for Windows",
    "Microsoft Word 2007 or later",
    "LibreOffice Writer",
    "Portable Document Format",
    "UTF-16 Unicode",
    "image",
    "archive or compressed",
    "program or library",
    "audio or video",
};

// The formats from 44 on, whose refusals name a remedy of today; from 48
// on they are files that hold no text at all.
constexpr int kFirstModernFormat = 44;
// The one modern format that screenSource can let through, by setting the number to 0 when the run
// reads UTF-16.
constexpr int kUtf16Format = 47;
constexpr int kFirstNotATextFormat = 48;
// Numbers above this, 52 to 62, are refused as legacy formats instead.
constexpr int kLastModernFormat = 51;

// Numbers 60 to 62 pass the legacy test in screenSource but lie past the table, so the bound is
// checked before indexing; 55 lies inside it but is null. Both give "unknown", so the caller has a
// string to print.
const char* formatName(int format) {
  const char* name = format < kFormatSlots ? FormatNameTable[static_cast<std::size_t>(format)] : nullptr;
  return name != nullptr ? name : "unknown";
}

// The name serves as the kind of file and as the program to open it with: for 8 the text says
// "this is a PFS First Choice file. Use PFS First Choice".
void writeFormatRefusal(OutputStream& err, const char* name) {
  err.print("\n\n*** Sorry, this is a %s file. Use %s", name, name);
  err.print("\nto read this file and export an ASCII file. Only ASCII");
  err.print("\nfiles containing ICADD tags meet the ICADD/Texas standards.");
  err.print("\nIf you do not own a copy of %s, then purchase the", name);
  err.print("\nWord for Word software from Mastersoft (%s) It costs only $150.", kVendorPhone);
  err.print("\n\nIf you loaded this file into Tactura, Tactura would not");
  err.print("\nrecognize the ICADD tags.\n");
}

// The file's name as one word of a shell command line. A name with control
// characters or a backslash is written $'...', in which they are escapes as
// in the messages: the terminal gets no control character.
std::string shellWord(const std::string& path) {
  // A POSIX shell takes a word of these characters literally. Space, quotes, $, * and ~ are not
  // among them, so a name holding one goes on to a quoted form.
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+/,:@%=";
  // An empty name has no character outside the set, so it is tested apart; written bare it would
  // vanish from the command.
  if (!path.empty() && path.find_first_not_of(kPlain) == std::string::npos) return path;
  // A difference from the path shows that something was escaped. Only then is $'...' used, a form
  // that not every shell knows.
  std::string printable = printableName(path);
  if (printable != path) {
    std::string word = "$'";
    for (char c : printable) word += c == '\'' ? std::string("\\'") : std::string(1, c);
    return word + "'";
  }
  std::string word = "'";
  // A backslash does not escape inside plain single quotes, so a quote in the name closes the
  // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Closes the refusals of 44 to 47; those from 48 on end with the last line of
// writeNotATextRefusal.
void writeStandardsLine(OutputStream& err) {
  err.print("\nOnly ASCII files containing ICADD tags meet the ICADD/Texas standards.\n");
}

// With advice null its line is left out; of the callers here only the one for archives passes any.
void writeNotATextRefusal(OutputStream& err, const char* what, const std::string& path,
                          const char* advice = nullptr) {
  err.print("\n\n*** Sorry, this is %s, not a text: %s", what, printableName(path).c_str());
  if (advice != nullptr) err.print("\n%s", advice);
  err.print("\nOnly plain text files (ASCII, with ICADD tags) can be checked.\n");
}

// Formats of today: the advice names a program that does the conversion,
// and the file, so that a command can be copied as it stands.
void writeModernRefusal(OutputStream& err, int format, const std::string& path) {
  // From 48 on writeNotATextRefusal prints the heading, so printing one here as well would give
  // two.
  if (format < kFirstNotATextFormat)
    err.print("\n\n*** Sorry, this is a %s file: %s", formatName(format), printableName(path).c_str());
  switch (format) {
    case 44:
      err.print("\nOpen it in Word or LibreOffice Writer and use \"Save as\" with the file");
      err.print("\ntype \"Plain Text (.txt)\", then check the text file.");
      return writeStandardsLine(err);
    case 45:
      err.print("\nOpen it in LibreOffice Writer and use \"Save as\" with the file type");
      err.print("\n\"Text (.txt)\", then check the text file.");
      return writeStandardsLine(err);
    case 46:
      err.print("\nExtract its text, for example with");
      err.print("\n    pdftotext %s", shellWord(path).c_str());
      err.print("\n(in the Debian package poppler-utils), then check the text file.");
      return writeStandardsLine(err);
    case 47:
      err.print("\nConvert it to UTF-8 or ASCII, for example with");
      // The suffix is added before quoting, so the new name is a single quoted word: "my notes"
      // gives 'my notes.txt'.
      err.print("\n    iconv -f UTF-16 -t UTF-8 %s > %s", shellWord(path).c_str(),
                shellWord(path + ".txt").c_str());
      err.print("\nthen check the converted file, or check it as it is with --encoding=utf-16.");
      return writeStandardsLine(err);
    case 48:
      return writeNotATextRefusal(err, "an image file", path);
    case 49:
      return writeNotATextRefusal(err, "an archive or compressed file", path,
                                  "Unpack it and check the text files in it one by one.");
    case 50:
      return writeNotATextRefusal(err, "a program or library", path);
    // screenSource gives this kind only to 44 to 51, so 51 is what is left for this branch.
    default:
      return writeNotATextRefusal(err, "an audio or video file", path);
  }
}

// The reason a run of the modern form gives for a word-processor file of
// old: how to get its text today.
std::string legacyReason(int format, const std::string& path) {
  // Made ahead of the switch because two branches end with it; the EBCDIC one suggests iconv
  // instead.
  const std::string convert = "libreoffice --headless --convert-to txt " + shellWord(path);
  switch (format) {
    case 2:  // EBCDIC
      return "is EBCDIC text, not ASCII; convert it, for example with: iconv -f EBCDIC-US -t UTF-8 " +
             shellWord(path) + " > " + shellWord(path + ".txt");
    case 5:   // Word
    case 19:  // RTF
    case 42:  // Windows Write
    case 43:  // Word for Windows
      return std::string("is a ") + formatName(format) +
             " file, not plain text; open it in Word or LibreOffice Writer and save it as \"Plain Text "
             "(.txt)\", or convert it with: " +
             convert;
    default:
      return std::string("is a ") + formatName(format) +
             " file, not plain text; open it in the program that wrote it, or in LibreOffice Writer, which "
             "reads many old formats, and save it as plain text (.txt), or try: " +
             convert;
  }
}

void writeTacturaRefusal(OutputStream& err) {
  err.print("\n\n*** Sorry, this is a Tactura file. Use Tactura");
  err.print("\nto read this file and export an ASCII file. Only ASCII");
  err.print("\nfiles containing ICADD tags meet the ICADD/Texas standards.");
  err.print("\nUse the Control-F4 feature to export to an ASCII line file.");
}

// Reading moves the source on by up to four bytes, so the caller cannot hand this source to the
// run afterwards.
bool startsWithTacturaSignature(InputSource& source) {
  unsigned char head[4];
  std::size_t got = 0;
  // A read may give fewer bytes than asked for, so the loop goes on until four are there or the
  // source ends.
  while (got < sizeof head) {
    std::size_t more = source.read(head + got, sizeof head - got);
    if (more == 0) return false;  // a missing byte matches nothing
    got += more;
  }
  return head[0] == '^' && head[1] == 'T' && head[2] == 'A' && head[3] == 'C';
}

}  // namespace

namespace {

// Whether the file begins with a UTF-16 byte order mark.
bool startsWithUtf16Mark(const std::string& path, System& system) {
  // Opens a source of its own. If that fails the loop is skipped and the answer is false, the same
  // as for a file without a mark.
  std::unique_ptr<InputSource> source = system.openInput(path);
  unsigned char head[2];
  std::size_t got = 0;
  while (source != nullptr && got < sizeof head) {
    std::size_t more = source->read(head + got, sizeof head - got);
    if (more == 0) break;
    got += more;
  }
  return got == 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
}

// What the screening needs to know of a file's first bytes.
struct Head {
  bool tactura = false;
  bool utf16Mark = false;
};

// The counterpart, for bytes in memory, of startsWithTacturaSignature and startsWithUtf16Mark. The
// tests must stay alike, or small and large files would be screened differently. The size is
// compared first, so a file of three bytes, "^TA", is never read past its end.
Head headOf(const unsigned char* bytes, std::size_t size) {
  Head head;
  head.tactura = size >= 4 && bytes[0] == '^' && bytes[1] == 'T' && bytes[2] == 'A' && bytes[3] == 'C';
  head.utf16Mark =
      size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
  return head;
}

// A refusal with the file's name and, for one that cannot be read, why.
Refusal refusal(Refusal::Kind kind, const std::string& path, int format = 0, std::string why = {}) {
  // The values follow the order of Refusal's fields; a field moved there must be moved here too.
  return {kind, format, path, std::move(why)};
}

}  // namespace

// A file held whole is screened and then run from the same bytes; one that is not is opened afresh
// for each look at it. refused is written only when null is given back.
std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier, Refusal& refused, Utf16Reading utf16,
                                          std::string* given) {
  std::optional<std::string> whole;
  // Bytes handed in win over reading the file, even when empty, and are moved out of the caller's
  // string.
  if (given != nullptr) {
    whole = std::move(*given);
  } else if (std::optional<System::SmallFile> small = system.readSmallFile(path, kSmallFileLimit)) {
    whole = std::move(small->bytes);
  }
  int format = 0;
  Head head;
  if (whole) {
    head = headOf(reinterpret_cast<const unsigned char*>(whole->data()), whole->size());
    format = classifier.formatNumberOf(path, *whole);
  } else {
    std::unique_ptr<InputSource> source = system.openInput(path);
    if (source == nullptr) {
      // The reason is asked for straight after the failed open, before another call on the system
      // can change it.
      refused = refusal(Refusal::Kind::kCannotRead, path, 0, system.lastFailure());
      return nullptr;
    }
    head.tactura = startsWithTacturaSignature(*source);
    source.reset();
    format = classifier.formatNumber(path);
    // Under kRefused the mark decides nothing further down, so the extra opening is saved.
    if (utf16 != Utf16Reading::kRefused) head.utf16Mark = startsWithUtf16Mark(path, system);
  }
  // The mark alone is not enough: a file with a mark that the classifier numbers 48 keeps that
  // number and is refused as an image. Zero lies below both refused ranges.
  if (utf16 == Utf16Reading::kByMark && head.utf16Mark && format == kUtf16Format) format = 0;
  if (utf16 == Utf16Reading::kRequested) {
    // Read as UTF-16 by request: its byte order comes from its mark.
    if (!head.utf16Mark) {
      // This comes before the format tests, so a PDF without a mark, read with --encoding=utf-16,
      // is refused for the missing mark and not as a PDF.
      refused = refusal(Refusal::Kind::kNoUtf16Mark, path);
      return nullptr;
    }
    if (format == kUtf16Format) format = 0;
  }
  // Must stand before the legacy test, whose range of 2 to 62 takes in 44 to 51 as well.
  if (format >= kFirstModernFormat && format <= kLastModernFormat) {
    refused = refusal(Refusal::Kind::kModernFormat, path, format);
    return nullptr;
  }
  if (format > 1 && format < 63) {
    refused = refusal(Refusal::Kind::kLegacyFormat, path, format);
    return nullptr;
  }
  // Tested last, so a format the classifier has refused wins over the signature.
  if (head.tactura) {
    refused = refusal(Refusal::Kind::kTactura, path);
    return nullptr;
  }
  if (whole) return std::make_unique<MemoryInputSource>(std::move(*whole));
  // The sources used for screening have been read from, so the run gets a new one at the first
  // byte. The file may have become unreadable since, hence the second check.
  std::unique_ptr<InputSource> source = system.openInput(path);
  if (source == nullptr) refused = refusal(Refusal::Kind::kCannotRead, path, 0, system.lastFailure());
  return source;
}

void writeClassicRefusal(const Refusal& refused, OutputStream& err) {
  switch (refused.kind) {
    case Refusal::Kind::kCannotRead:
      err.print("\nCannot open file.\n");
      return;
    case Refusal::Kind::kNoUtf16Mark:
      err.print(
          "icaddlint: %s has no UTF-16 byte order mark, which --encoding=utf-16 needs to know its "
          "byte order; convert it with iconv, naming UTF-16LE or UTF-16BE\n",
          printableName(refused.path).c_str());
      return;
    case Refusal::Kind::kModernFormat:
      return writeModernRefusal(err, refused.format, refused.path);
    case Refusal::Kind::kLegacyFormat:
      return writeFormatRefusal(err, formatName(refused.format));
    case Refusal::Kind::kTactura:
      return writeTacturaRefusal(err);
  }
}

// Each reason is a predicate without a subject, "is a ..." or "cannot be read", so that the caller
// can put the file's name before it.
std::string refusalReason(const Refusal& refused) {
  switch (refused.kind) {
    case Refusal::Kind::kCannotRead:
      return refused.why.empty() ? std::string("cannot be read") : "cannot be read: " + refused.why;
    case Refusal::Kind::kNoUtf16Mark:
      return "has no UTF-16 byte order mark, which --encoding=utf-16 needs";
    case Refusal::Kind::kModernFormat:
      // For 46 this gives "is a Portable Document Format file, not plain text; ...", for 48 "is
      // not a text file (image); ...".
      return refused.format < kFirstNotATextFormat
                 ? std::string("is a ") + formatName(refused.format) +
                       " file, not plain text; save or convert it as text"
                 : std::string("is not a text file (") + formatName(refused.format) +
                       "); only plain text can be checked";
    case Refusal::Kind::kLegacyFormat:
      return legacyReason(refused.format, refused.path);
    case Refusal::Kind::kTactura:
      return "is a Tactura file; export it from Tactura as an ASCII line file (Control-F4)";
  }
  // Reached only by a kind outside the enumeration, as each named one returns above.
  return {};
}

}  // namespace icaddlint
