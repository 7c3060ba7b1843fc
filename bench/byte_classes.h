/* The character class of each byte, of the kind a tag scanner would look
 * up: the bench's floors add up one entry per byte they read. */
#ifndef ICADDLINT_BENCH_BYTE_CLASSES_H
#define ICADDLINT_BENCH_BYTE_CLASSES_H

static void fillClasses(unsigned char classes[256]) {
  for (int c = 0; c < 256; ++c) {
    unsigned char k = 0;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) k = 1;
    else if (c >= '0' && c <= '9') k = 2;
    else if (c == '<' || c == '>') k = 3;
    else if (c == '&' || c == ';') k = 4;
    else if (c == '\r' || c == '\n') k = 5;
    else if (c == ' ') k = 6;
    else if (c > 126) k = 7;
    classes[c] = k;
  }
}

#endif
