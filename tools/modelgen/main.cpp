// usage: modelgen OUTPUT_DIRECTORY UNITS_FILE MODEL_FILE...

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Emit.h"

namespace {

std::string contentsOf(std::string const& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error(path + ": cannot read it");
  return (std::ostringstream() << file.rdbuf()).str();
}

void write(std::filesystem::path const& path, std::string const& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path);
  if (!(file << contents).flush()) throw std::runtime_error(path.string() + ": cannot write it");
}

}  // namespace

int main(int count, char** arguments) try {
  if (count < 4)
    throw std::runtime_error("usage: modelgen OUTPUT_DIRECTORY UNITS_FILE MODEL_FILE...");
  modelgen::Model model;
  readUnits(model, arguments[2], contentsOf(arguments[2]));
  for (int i = 3; i < count; ++i) readTypes(model, arguments[i], contentsOf(arguments[i]));
  resolve(model);

  // A header of a type that has gone must not stay behind to be included or installed.
  std::filesystem::path const output = arguments[1];
  std::filesystem::remove_all(output / "Qos" / "generated");
  for (auto const& [path, contents] : emitFiles(model)) write(output / path, contents);
  return 0;
} catch (std::exception const& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
