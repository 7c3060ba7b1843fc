#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

// Lines with tabs, accents, a dash, East Asian wide characters, an emoji
// and a control character (shown as ^[) before their faults, in UTF-8.
const std::string kText =
    "<h1>T</h1>\n"
    "\t<para>a\t> b</para>\n"
    "<para>caf\xc3\xa9 \xe2\x80\x94 x > y</para>\n"
    "<para>\xe6\xbc\xa2\xe5\xad\x97 > z</para>\n"
    "<para>\t\xc3\xbc\t<foo>x</para>\n"
    "<para>\xf0\x9f\x98\x80 > e</para>\n"
    "<para>a\x1b b > c</para>\n";

// Where each gnu line of kText should put the cursor, as "LINE CHARACTER":
// the stray ">"s, the characters without an entity, the unknown tag at its
// "<"; the whole-file findings stand at line 1, column 1.
const std::vector<std::string> kLandings = {
    "2 >", "3 >", "4 \xe6\xbc\xa2", "4 \xe5\xad\x97", "4 >", "5 <", "6 \xf0\x9f\x98\x80", "6 >", "7 >",
    "1 <", "1 <",
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool installed(const char* program) { return ::access(program, X_OK) == 0; }

// emacs' compilation mode reads the gnu lines, display columns by default,
// and next-error lands on each place.
TEST(Editors, EmacsLandsOnTheMarkedCharacter) {
  if (!installed("/usr/bin/emacs")) GTEST_SKIP() << "emacs is not installed (scripts/deps.sh --tests)";
  Sandbox box;
  box.write("in.txt", kText);
  ToolResult gnu = box.run({"--format=gnu", "in.txt"});
  ASSERT_EQ(gnu.status, 1) << gnu.err;
  // A compilation buffer's first line is its command, never a place.
  box.write("errors.txt", "icaddlint --format=gnu in.txt\n" + gnu.out);
  box.write("landings.el",
            "(let ((errors (find-file-noselect \"errors.txt\")) (first t))\n"
            "  (with-current-buffer errors (compilation-mode))\n"
            "  (setq next-error-last-buffer errors)\n"
            "  (condition-case nil\n"
            "      (while t\n"
            "        (if first (first-error) (next-error))\n"
            "        (setq first nil)\n"
            "        (with-current-buffer (window-buffer (selected-window))\n"
            "          (let ((at (window-point)))\n"
            "            (princ (format \"%d %s\\n\" (line-number-at-pos at) (string (char-after at)))))))\n"
            "    (user-error nil)))\n");
  ToolResult emacs = box.runProgram("/usr/bin/emacs", {"emacs", "--batch", "-Q", "-l", "landings.el"});
  ASSERT_EQ(emacs.status, 0) << emacs.err;
  // next-error goes to one place once: the two whole-file lines are one stop.
  std::vector<std::string> stops(kLandings.begin(), kLandings.end() - 1);
  EXPECT_EQ(linesOf(emacs.out), stops) << gnu.out;
}

// vim's default errorformat reads %c as a byte index: --column-unit=byte;
// %v in it reads the display columns the gnu lines give by default.
TEST(Editors, VimLandsOnTheMarkedCharacter) {
  if (!installed("/usr/bin/vim")) GTEST_SKIP() << "vim is not installed (scripts/deps.sh --tests)";
  const struct {
    std::vector<std::string> options;
    const char* errorFormat;  // a setting as the README gives it; null: vim's default
  } cases[] = {
      {{"--column-unit=byte"}, nullptr},
      {{}, "set errorformat^=%f:%l:%v:\\ %t%*[^:]:\\ %m"},
  };
  for (const auto& c : cases) {
    Sandbox box;
    box.write("in.txt", kText);
    std::vector<std::string> args{"--format=gnu"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("in.txt");
    ToolResult gnu = box.run(args);
    ASSERT_EQ(gnu.status, 1) << gnu.err;
    box.write("errors.txt", gnu.out);
    std::string script = "set nocompatible\n";
    if (c.errorFormat != nullptr) script += std::string(c.errorFormat) + "\n";
    script +=
        "cfile errors.txt\n"
        "let g:landings = []\n"
        "for i in range(1, len(getqflist()))\n"
        "  silent execute 'cc ' . i\n"
        "  call add(g:landings, line('.') . ' ' . matchstr(getline('.'), '\\%' . col('.') . 'c.'))\n"
        "endfor\n"
        "call writefile(g:landings, 'landings.txt')\n"
        "qall!\n";
    box.write("landings.vim", script);
    ToolResult vim = box.runProgram("/usr/bin/vim", {"vim", "-es", "-N", "-u", "NONE", "-i", "NONE", "--cmd",
                                                     "set encoding=utf-8", "-S", "landings.vim"});
    ASSERT_EQ(vim.status, 0) << vim.err << vim.out;
    EXPECT_EQ(linesOf(box.read("landings.txt")), kLandings)
        << (c.errorFormat != nullptr ? c.errorFormat : "default errorformat") << "\n"
        << gnu.out;
  }
}

}  // namespace
}  // namespace icaddlint::testing
