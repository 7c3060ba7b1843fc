#include "driver/screening.h"

#include <array>

#include "version.h"

namespace icaddlint {

namespace {

constexpr int kFormatSlots = 60;

// The names of the formats the recogniser reports; those from 44 on are
// the formats users meet today.
constexpr std::array<const char*, kFormatSlots> FormatNameTable = {
    "unknown", "ASCII", "EBSDIC", "unknown", "WordStar", "MicroSoft Word",
    "WordPerfect 4", "WordPerfect 5.0/5.1", "PFS First Choice", "Word Star",
    "MultiMate", "Volkswriter", "unknown", "IBM Writing Assistant", "Total Word",
    "DisplayWrite", "OfficeWriter", "XY Write", "Navy DIF", "MicroSoft RTF",
    "unknown", "unknown", "AdvanceWrite Plus", "Q&A", "Lotus Manuscript",
    "Rapid File", "Wang PC", "PeachText", "Enable", "FrameWork",
    "Dec DX", "Mass 11", "Final Form Text", "unknown", "Interleaf Publisher",
    "unknown", "Legacy", "unknown", "unknown", "unknown",
    "unknown", "unknown", "Windows Writer", "Word for Windows",
    "Microsoft Word 2007 or later", "LibreOffice Writer", "Portable Document Format",
    "UTF-16 Unicode",
};

const char* formatName(int format) {
  const char* name = format < kFormatSlots ? FormatNameTable[static_cast<std::size_t>(format)] : nullptr;
  return name != nullptr ? name : "unknown";
}

void writeFormatRefusal(OutputStream& err, const char* name) {
  err.print("\n\n*** Sorry, this is a %s file. Use %s", name, name);
  err.print("\nto read this file and export an ASCII file. Only ASCII");
  err.print("\nfiles containing ICADD tags meet the ICADD/Texas standards.");
  err.print("\nIf you do not own a copy of %s, then purchase the", name);
  err.print("\nWord for Word software from Mastersoft (%s) It costs only $150.", kVendorPhone);
  err.print("\n\nIf you loaded this file into Tactura, Tactura would not");
  err.print("\nrecognize the ICADD tags.\n");
}

void writeTacturaRefusal(OutputStream& err) {
  err.print("\n\n*** Sorry, this is a Tactura file. Use Tactura");
  err.print("\nto read this file and export an ASCII file. Only ASCII");
  err.print("\nfiles containing ICADD tags meet the ICADD/Texas standards.");
  err.print("\nUse the Control-F4 feature to export to an ASCII line file.");
}

bool startsWithTacturaSignature(InputSource& source) {
  unsigned char head[4];
  std::size_t got = 0;
  while (got < sizeof head) {
    std::size_t more = source.read(head + got, sizeof head - got);
    if (more == 0) return false;  // a missing byte matches nothing
    got += more;
  }
  return head[0] == '^' && head[1] == 'T' && head[2] == 'A' && head[3] == 'C';
}

}  // namespace

namespace {

std::string cannotRead(System& system) {
  std::string why = system.lastFailure();
  return why.empty() ? std::string("cannot be read") : "cannot be read: " + why;
}

// Writes the refusals to err when it is given, else their reason to reason.
std::unique_ptr<InputSource> screen(const std::string& path, System& system, FormatClassifier& classifier,
                                    OutputStream* err, std::string& reason) {
  std::unique_ptr<InputSource> source = system.openInput(path);
  if (source == nullptr) {
    if (err != nullptr) err->print("\nCannot open file.\n");
    reason = cannotRead(system);
    return nullptr;
  }
  bool tactura = startsWithTacturaSignature(*source);
  source.reset();
  int format = classifier.formatNumber(path);
  if (format > 1 && format < 63) {
    if (err != nullptr) writeFormatRefusal(*err, formatName(format));
    reason = std::string("is a ") + formatName(format) +
             " file, not ASCII text; export it as an ASCII file and check that";
    return nullptr;
  }
  if (tactura) {
    if (err != nullptr) writeTacturaRefusal(*err);
    reason = "is a Tactura file; export it from Tactura as an ASCII line file (Control-F4)";
    return nullptr;
  }
  source = system.openInput(path);
  if (source == nullptr) {
    if (err != nullptr) err->print("\nCannot open file.\n");
    reason = cannotRead(system);
  }
  return source;
}

}  // namespace

std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier) {
  std::string reason;
  return screen(path, system, classifier, &system.standardError(), reason);
}

std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier, std::string& reason) {
  return screen(path, system, classifier, nullptr, reason);
}

}  // namespace icaddlint
