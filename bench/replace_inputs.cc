// bench_replace_inputs DIR [SIZE_MB]
//
// Writes the inputs of the replace rows of bench/run.sh into DIR:
//   a.txt         SIZE_MB (default 10) million bytes of 'a'
//   short.rul     "ab"
//   long1k.rul    1,000 'a' then 'b'
//   long10k.rul   10,000 'a' then 'b'
//   ishort.rul, ilong1k.rul, ilong10k.rul   the same with i, in capitals
//   million.rul   a million rules, about 41 MB, every other one with i
//   million.txt   SIZE_MB million bytes: half words, half search texts of
//                 million.rul in either case
// The same bytes for the same arguments with any compiler.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A fixed generator, so that the files do not depend on the library.
struct Random {
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

std::string longRule(bool ignoreCase, std::size_t as) {
  std::string search(as, ignoreCase ? 'A' : 'a');
  search += ignoreCase ? 'B' : 'b';
  return std::string(ignoreCase ? "i " : "") + "\"" + search + "\" \"X\"\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_replace_inputs DIR [SIZE_MB]\n");
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/";
  double megabytes = argc == 3 ? std::atof(argv[2]) : 10;
  if (!(megabytes > 0)) {
    std::fprintf(stderr, "bench_replace_inputs: SIZE_MB must be a positive number\n");
    return 2;
  }
  auto size = static_cast<std::size_t>(megabytes * 1e6);

  bool ok = writeFile(dir + "a.txt", std::string(size, 'a'));
  for (bool ignoreCase : {false, true}) {
    std::string prefix = ignoreCase ? "i" : "";
    ok = ok && writeFile(dir + prefix + "short.rul", longRule(ignoreCase, 1)) &&
         writeFile(dir + prefix + "long1k.rul", longRule(ignoreCase, 1000)) &&
         writeFile(dir + prefix + "long10k.rul", longRule(ignoreCase, 10000));
  }

  // Tags of random letters and digits, as a conversion table of a large
  // markup vocabulary would have them; few share more than a short prefix.
  Random random{1};
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  auto word = [&](std::size_t least, std::size_t most) {
    std::string text(least + random.below(static_cast<std::uint32_t>(most - least + 1)), ' ');
    for (char& c : text) c = letters[random.below(static_cast<std::uint32_t>(letters.size()))];
    return text;
  };
  std::vector<std::string> searches;
  std::string rules;
  for (int i = 0; i < 1000000; ++i) {
    searches.push_back("<" + word(8, 16) + ">");
    rules += (i % 2 == 1 ? "i \"" : "\"") + searches.back() + "\" \"" + word(16, 24) + "\"\n";
  }
  ok = ok && writeFile(dir + "million.rul", rules);
  std::string text;
  while (text.size() < size) {
    if (random.below(2) == 0) {
      std::string search = searches[random.below(static_cast<std::uint32_t>(searches.size()))];
      if (random.below(4) == 0)
        for (char& c : search)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      text += search;
    } else {
      text += word(3, 9) + " ";
    }
  }
  ok = ok && writeFile(dir + "million.txt", text);
  if (!ok) {
    std::perror(("bench_replace_inputs: cannot write to " + dir).c_str());
    return 1;
  }
  return 0;
}
