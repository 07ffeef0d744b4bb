// melodrome-szdd INPUT OUTPUT: compresses INPUT into the SZDD file OUTPUT (a build-time helper of
// the setup program, whose embedded files are in that format).
#include <iostream>

#include "SzddCompress.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: melodrome-szdd INPUT OUTPUT\n";
    return 2;
  }
  const std::string error = SzddCompressFile(argv[1], argv[2]);
  if (!error.empty()) {
    std::cerr << "melodrome-szdd: " << error << "\n";
    return 1;
  }
  return 0;
}
