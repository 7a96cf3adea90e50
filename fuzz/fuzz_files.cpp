/*
 * Makes a private temporary folder and reads or writes a whole file as raw bytes. Making the
 * folder or writing a file aborts the process on failure, while a failed read gives an empty
 * string.
 */
#include "fuzz/fuzz_files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace tessil {

std::filesystem::path MakeFuzzFolder(const std::string& prefix) {
  const std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the path of the folder it
  // made.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) std::abort();
}

}  // namespace tessil
