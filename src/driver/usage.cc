/*
 * Prints the command forms and the options for fixing to the stream it is given, with the
 * program's name as passed in heading each form.
 */
#include "driver/usage.h"

namespace icaddlint {

void writeUsage(OutputStream& out, const std::string& programName) {
  // Points into programName, which must stay unchanged until the last print. It is passed as an
  // argument for %s, so a percent sign in it is printed as it stands.
  const char* name = programName.c_str();
  out.print("\nFormat is as follows:\n%s [source file] {reporting file}", name);
  out.print("\n     This just checks the source file");
  out.print("\n\n%s [source file] [target file] {reporting file} /f", name);
  out.print("\n     This creates a new file which is a fixed version of the source file.");
  out.print("\n\n%s ? <Enter> for a list of tags", name);
  out.print("\n\n -- options available when fixing with /f");
  out.print("\n/h -- fix high bit characters from a PC");
  out.print("\n/m -- fix high bit characters from a Macintosh");
  out.print("\n/g -- run Global Replace (using IMPROVE.RUL) to repair the target file");
  out.print("\n/a -- don't strip off attributes of paired tags in the target file");
  out.print("\n/c -- the input file contains soft returns");
  out.print("\n/p -- insert the <para> tag for unlabeled paragraphs");
}

}  // namespace icaddlint
