/*
 * Turns the callbacks of a watched entity into lines of text, and can run a one-shot action inside
 * one.
 */
#include "support/Transcript.h"

namespace Testing {

Kiv::Ptr<Transcript> Transcript::of(Kiv::Ptr<Kiv::Entity> const& entity) {
  Kiv::Ptr<Transcript> transcript = new Transcript;
  transcript->isWeakReferenceIs(true);
  transcript->notifierIs(entity);
  transcript->isRegisteredNotifieeIs(true);
  return transcript;
}

void Transcript::onChange(Kiv::AttributeId id, void const* key) {
  auto const attribute = rawNotifier()->fwkType()->attrWithId(id);
  Kiv::String8 line = attribute->name();
  if (key) line += "[" + attribute->keyType()->genericIf(key, true)->strRep() + "]";
  note(line.c_str());
}

void Transcript::note(std::string line) {
  lines_.push_back(std::move(line));
  // `onNext` is emptied before the call, so changes that the action makes are noted without
  // running it again.
  if (auto const action = std::exchange(onNext, nullptr)) action();
}

}  // namespace Testing
