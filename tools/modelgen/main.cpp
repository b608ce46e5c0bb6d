// usage: modelgen OUTPUT_DIRECTORY UNITS_FILE MODEL_FILE...

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

#include "Emit.h"

namespace {

std::string contentsOf(std::string const& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error(path + ": cannot read it");
  return (std::ostringstream() << file.rdbuf()).str();
}

/// Leaves a file that already holds `contents` as it is, so that its time stays and what includes it
/// is not built again.
void write(std::filesystem::path const& path, std::string const& contents) {
  if (std::filesystem::exists(path)) {
    std::ifstream old(path, std::ios::binary);
    if (old && (std::ostringstream() << old.rdbuf()).str() == contents) return;
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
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

  std::filesystem::path const output = arguments[1];
  std::set<std::filesystem::path> written;
  for (auto const& [path, contents] : emitFiles(model)) {
    write(output / path, contents);
    written.insert((output / path).lexically_normal());
  }
  // A header of a type that has gone must not stay behind to be included or installed.
  std::filesystem::path const generated = output / "Qos" / "generated";
  std::vector<std::filesystem::path> stale;
  for (auto const& each : std::filesystem::recursive_directory_iterator(
           generated, std::filesystem::directory_options::skip_permission_denied)) {
    if (each.is_regular_file() && !written.contains(each.path().lexically_normal())) {
      stale.push_back(each.path());
    }
  }
  for (auto const& path : stale) std::filesystem::remove(path);
  return 0;
} catch (std::exception const& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
