// The least-change repair on the input after its first byte, whose bits
// pick /p and /a: the copy has no tag fault by the check, keeps the text of
// the source, and is its own repair.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/run_sequence.h"
#include "findings/sink.h"
#include "platform/input_source.h"
#include "repair/least_change.h"

namespace {

using namespace icaddlint;

void fail(const char* what, const std::string& copy) {
  std::fprintf(stderr, "least_change_fuzzer: %s\ncopy: %s\n", what, copy.c_str());
  std::abort();
}

class FaultSink : public FindingSink {
 public:
  const char* fault = nullptr;

 protected:
  void take(const Finding& finding) override {
    if (isTagFault(finding.rule) && fault == nullptr) fault = ruleInfo(finding.rule).id;
  }
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameCharacter(char c) {
  return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
}

// Where a well-formed tag that begins at text[at] ends (past its ">"), or at.
std::size_t tagEnd(const std::string& text, std::size_t at) {
  std::size_t p = at + 1;
  if (p < text.size() && text[p] == '/') ++p;
  if (p < text.size() && text[p] == '>' && p == at + 2) return p + 1;
  if (p == text.size() || !isLetter(text[p])) return at;
  std::size_t name = p;
  while (p < text.size() && isNameCharacter(text[p]) && p - name <= 60) ++p;
  if (p - name > 60 || p == text.size()) return at;
  if (text[p] == ' ') {
    std::size_t attributes = ++p;
    while (p < text.size() && text[p] != '<' && text[p] != '>' && p - attributes < 256) ++p;
  }
  return p < text.size() && text[p] == '>' ? p + 1 : at;
}

// The text outside tags, blanks left out, with "&lt;" and "&gt;" read as
// what they stand for once the tags are gone.
std::string visibleText(const std::string& text) {
  std::string bare;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = text[i] == '<' ? tagEnd(text, i) : i;
    if (end != i) {
      i = end;
      continue;
    }
    char c = text[i++];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != 26) bare += c;
  }
  std::string out;
  for (std::size_t i = 0; i < bare.size(); ++i) {
    if (bare.compare(i, 4, "&lt;") == 0 || bare.compare(i, 4, "&gt;") == 0) {
      out += bare[i + 1] == 'l' ? '<' : '>';
      i += 3;
    } else {
      out += bare[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  RunSettings settings;
  settings.insertParagraphs = (data[0] & 1) != 0;
  settings.keepAttributes = (data[0] & 2) != 0;
  settings.leastRepair = true;
  std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string copy = repairLeastChange(source, settings, nullptr);

  MemoryInputSource copied(copy);
  FaultSink faults;
  runSource(settings, copied, faults, nullptr);
  if (faults.fault != nullptr) fail(faults.fault, copy);

  if (visibleText(source) != visibleText(copy)) fail("the text of the source is not kept", copy);

  if (repairLeastChange(copy, settings, nullptr) != copy) fail("a second repair changes the copy", copy);
  return 0;
}
