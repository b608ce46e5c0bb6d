#pragma once

#include <Kiv/Kiv.h>

#include <functional>
#include <string>

namespace Testing {

/// What a host's overrides of the mutators of a policer or a class's actions do besides calling
/// the base's mutator. Each holds for every way in: a host's own call, reflection, a record.
enum Adjustment : unsigned {
  /// `cirIs` stores the rate rounded down to a multiple of `rateStep`.
  roundsTheRate = 1,
  /// `cmdVersionIs` stores at most `versionCap`.
  capsTheVersion = 2,
  /// `cirUnitIs`, `pirUnitIs`, `bcUnitIs` and `beUnitIs` refuse a number that is no enumerator:
  /// they keep the unit as it is.
  refusesUnknownUnits = 4,
  /// `cirIs` first raises the peak rate to the new rate, so that it is never below it.
  raisesThePeak = 8,
  /// A class's `policerIs` of a new policer first sets `count`.
  countsPolicedClasses = 16,
  /// `redActionsIs` of a new action first makes the yellow action of its type.
  pairsRedWithYellow = 32,
  /// `redActionsDel` of a present action first removes the green action of its type.
  dropsGreenWithRed = 64,
  allAdjustments = 127,
};

inline constexpr Kiv::U64 rateStep = 8;
inline constexpr Kiv::U32 versionCap = 4096;

/// A host's subclass of the plain entity's type that overrides its mutators, made with the same
/// name and constructor arguments, rounded as it rounds them; null for a type whose mutators are
/// not virtual. It adjusts only while `adjusts()` is true, as a host does whose changes reach the
/// source; otherwise each override calls the base alone.
Kiv::Ptr<Kiv::Entity> overridingTwinOf(Kiv::Entity const& plain, unsigned adjustments,
                                       std::function<bool()> adjusts);

/// Whether the type's mutators are virtual, so that a host may override them.
bool hasVirtualMutators(Kiv::KivType const& type);

/// What a twin that has adjusted every change since it was made holds that its adjustments
/// forbid; empty if nothing, or if it is no twin.
std::string breachOf(Kiv::Entity const& twin);

/// Whether one of the twin's adjustments has made a change differ from what was asked.
bool hasAdjusted(Kiv::Entity const& twin);

}  // namespace Testing
