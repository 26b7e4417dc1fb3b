// Packs Lua files into one script-database image at build time:
//   rzk_pack_scripts OUTPUT [--pieces=N] FILE...
// Each file becomes one script text, in N records (default 1).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/scripts/script_image.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " OUTPUT [--pieces=N] FILE...\n";
    return 2;
  }
  rzk::test::ScriptImageWriter writer;
  std::size_t pieces = 1;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--pieces=", 0) == 0) {
      pieces = std::strtoul(argument.c_str() + 9, nullptr, 10);
      continue;
    }
    std::ifstream in(argument, std::ios::binary);
    if (!in) {
      std::cerr << argv[0] << ": cannot read " << argument << "\n";
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    writer.SplitScript(text.str(), pieces);
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << writer.Image();
  out.close();
  if (!out) {
    std::cerr << argv[0] << ": cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
