// usage: modelgen OUTPUT_DIRECTORY UNITS_FILE MODEL_FILE...

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "Emit.h"

namespace {

std::string contentsOf(std::string const& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error(path + ": cannot read it");
  return (std::ostringstream() << file.rdbuf()).str();
}

/// Whether the file is there and holds exactly `contents`.
bool holds(std::filesystem::path const& path, std::string const& contents) {
  return std::filesystem::is_regular_file(path) && contentsOf(path.string()) == contents;
}

void write(std::filesystem::path const& path, std::string const& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  if (!(file << contents).flush()) throw std::runtime_error(path.string() + ": cannot write it");
}

/// Whether `generated` holds exactly the files of `files`, each as it would be written.
bool unchanged(std::filesystem::path const& output, std::filesystem::path const& generated,
               std::map<std::string, std::string> const& files) {
  std::error_code error;
  if (!std::filesystem::is_directory(generated, error)) return false;
  std::size_t found = 0;
  for (auto const& each : std::filesystem::recursive_directory_iterator(generated, error)) {
    if (each.is_regular_file()) ++found;
  }
  if (error || found != files.size()) return false;
  for (auto const& [path, contents] : files) {
    if (!holds(output / path, contents)) return false;
  }
  return true;
}

}  // namespace

int main(int count, char** arguments) try {
  if (count < 4)
    throw std::runtime_error("usage: modelgen OUTPUT_DIRECTORY UNITS_FILE MODEL_FILE...");
  modelgen::Model model;
  readUnits(model, arguments[2], contentsOf(arguments[2]));
  for (int i = 3; i < count; ++i) readTypes(model, arguments[i], contentsOf(arguments[i]));
  resolve(model);

  std::filesystem::path const output = arguments[1];
  std::filesystem::path const generated = output / "Qos" / "generated";
  auto const files = emitFiles(model);
  // Where nothing would change, nothing is written, and nothing that includes the files is built
  // again. Otherwise every file is written anew: the build knows only some of them by name, and
  // through those it rebuilds what includes any.
  if (unchanged(output, generated, files)) return 0;
  // A header of a type that has gone must not stay behind to be included or installed.
  std::filesystem::remove_all(generated);
  for (auto const& [path, contents] : files) write(output / path, contents);
  return 0;
} catch (std::exception const& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
