#pragma once

#include <Kiv/log/In.h>

#include <map>
#include <optional>

namespace Kiv::NboAttrLog {

/// What one stream adapter has begun to receive: an open transaction, and strings in pieces.
class KIV_PUBLIC FlowIn {
 public:
  /// The attribute whose transaction is open; 0 for none.
  AttributeId aid() const { return aid_; }
  void aidIs(AttributeId id) { aid_ = id; }

  bool idle() const { return aid_ == 0 && partial_.empty(); }

  /// The most that the pieces of one string may hold in all.
  static constexpr std::size_t longestString = std::size_t{64} << 20;

  /// Takes the body of one piece of attribute `id`, and gives the string once it is complete.
  /// Raises `AttrLogFormatException`, naming `attribute`, if the string would hold more than
  /// `longestString` bytes; its pieces so far are dropped.
  std::optional<String8> addPiece(AttributeId id, std::string_view body, char const* attribute);
  /// Whether the pieces of a string of attribute `id` have begun to arrive.
  bool hasBegun(AttributeId id) const { return partial_.contains(id); }
  /// Ends the attribute's transaction and drops its partial string.
  void end(AttributeId id);

 private:
  AttributeId aid_ = 0;
  std::map<AttributeId, std::string> partial_;
};

}  // namespace Kiv::NboAttrLog
