// Writes the inputs that the fuzzers start from: `write_seeds FOLDER` fills a folder for each.

#include <filesystem>
#include <fstream>

#include "LogCase.h"
#include "support/Changer.h"
#include "support/Samples.h"

namespace Fuzz {
namespace {

class Seeds {
 public:
  explicit Seeds(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
  }

  void add(std::string_view bytes) {
    std::ofstream(folder_ / std::to_string(count_++), std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path folder_;
  int count_ = 0;
};

/// What a well-behaved peer sends to the end that `setting` describes.
std::string realStream(LogCase const& setting) {
  using Access = Kiv::Endpoint::Access;
  bool const toSource = setting.options & LogCase::publishes;
  Ptr<Entity> const source = setting.tree();
  Wire wire(source, nullptr, setting.outputLimit(),
            toSource || setting.seed % 2 ? Access::writable : Access::readOnly);
  if (toSource) wire.settle();

  Kiv::Endpoint& sender = toSource ? wire.far : wire.near;
  Dice dice(setting.seed);
  Changer changer(dice);
  std::string stream;
  for (int changes = 12; changes > 0 || sender.hasOutput(); --changes) {
    if (changes > 0) changer.change(toSource ? wire.mirror<Entity>() : source);
    stream += sender.output();
    sender.consumeOutput(Wire::all);
  }
  return stream;
}

/// What a well-behaved peer sends to the end of the link fuzzer: it mirrors the end's root, and
/// changes it where it may, and publishes one of its own to the end.
std::string realLinkStream(LogCase const& setting) {
  using Access = Kiv::Endpoint::Access;
  bool const writable = setting.options & LogCase::publishes;
  Kiv::Endpoint end("peer", setting.outputLimit());
  Kiv::Endpoint peer("end", setting.outputLimit());
  end.publish("root", setting.tree(), writable ? Access::writable : Access::readOnly);
  if (setting.options & LogCase::givenMirror) end.mirror("mirror", setting.otherTree());
  Ptr<Entity> const theirs = randomTree(*setting.type, setting.seed + 512U, setting.seed % 8 + 2);
  peer.publish("mirror", theirs, setting.seed % 2 ? Access::writable : Access::readOnly);

  Dice dice(setting.seed);
  Changer changer(dice);
  std::string stream;
  for (int changes = 12; changes > 0 || peer.hasOutput() || end.hasOutput(); --changes) {
    Wire::carry(end, peer, Wire::all);
    if (changes > 0) {
      changer.change(theirs);
      if (writable && peer.mirror("root")) changer.change(peer.mirror("root"));
    }
    std::string const bytes(peer.output());
    peer.consumeOutput(bytes.size());
    end.receive(bytes);
    stream += bytes;
  }
  return stream;
}

/// `ownOptions` are those that only this fuzzer reads, which some of its seeds set.
void writeLogs(Seeds seeds, std::string (*stream)(LogCase const&), Kiv::U8 ownOptions = 0) {
  // Long strings slow the search down; a few streams that send one in pieces are enough.
  constexpr std::size_t usualSize = 16'000;
  constexpr std::size_t largestSize = 150'000;
  int largeOnes = 12;
  Dice dice(0);
  // Dice of their own, so that the other draws stay as they were.
  Dice own(1);
  for (KivType const* type : rootTypes()) {
    // Every combination of options, and more often for a type that has more to show.
    std::size_t const count = 16 * (1 + storedAttributes(*type).size() / 8);
    for (std::size_t i = 0; i < count; ++i) {
      LogCase seed{type, static_cast<Kiv::U8>(i % 16), static_cast<Kiv::U8>(dice.below(256)),
                   static_cast<Kiv::U8>(dice.below(4))};
      if (ownOptions) seed.options |= static_cast<Kiv::U8>(own.below(256)) & ownOptions;
      seed.stream = stream(seed);
      std::size_t const size = seed.stream.size();
      if (size < usualSize || (size < largestSize && largeOnes-- > 0)) seeds.add(seed.bytes());
    }
  }
}

void writeTexts(Seeds seeds) {
  for (KivType const* type : valueTypes()) {
    std::vector<Handle> const& samples = samplesOf(*type);
    for (std::size_t i = 0; i < samples.size(); i += 8) seeds.add(samples[i]->strRep().view());
  }
  std::size_t const top = mountedTree()->fullName().size();
  for (Ptr<Entity> const& each : subtreeOf(mountedTree())) {
    seeds.add(each->fullName().view().substr(top));
  }
}

/// Any bytes are a program.
void writePrograms(Seeds seeds) {
  Dice dice(0);
  for (int count = 0; count < 300; ++count) {
    std::string program(1000, '\0');
    for (char& each : program) each = static_cast<char>(dice.below(256));
    seeds.add(program);
  }
}

}  // namespace
}  // namespace Fuzz

int main(int count, char** arguments) {
  using namespace Fuzz;
  require(count == 2, "usage: write_seeds FOLDER");
  std::filesystem::path const folder = arguments[1];
  writeLogs(Seeds(folder / "log"), realStream);
  writeLogs(Seeds(folder / "link"), realLinkStream,
            LogCase::observed | LogCase::fewIds | LogCase::backsUp);
  writeTexts(Seeds(folder / "text"));
  writePrograms(Seeds(folder / "reflection"));
}
