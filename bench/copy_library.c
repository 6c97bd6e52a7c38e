// SPDX-License-Identifier: MIT
/* The start-up yardstick: a plain C program that copies a file to standard output with stdio. */
#include <stdio.h>

int main(int argc, char** argv) {
  char buffer[4096];
  size_t got;
  FILE* in;
  if (argc != 2 || (in = fopen(argv[1], "rb")) == NULL) return 1;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, got, stdout);
  fclose(in);
  return 0;
}
