// Small file helpers of the fuzz targets and their seed writers. Engine
// files are not used here: these are the fuzzers' own inputs and outputs.
#pragma once

#include <filesystem>
#include <string>

namespace tessil {

// A new empty folder named after `prefix`, under /dev/shm when there is one
// (so that the inputs a fuzzer writes cost no disk writes); aborts when it
// cannot be made.
std::filesystem::path MakeFuzzFolder(const std::string& prefix);

// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Replaces the file with `bytes`; aborts when it cannot be written.
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace tessil
