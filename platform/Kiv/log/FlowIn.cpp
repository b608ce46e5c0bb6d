#include <Kiv/log/FlowIn.h>

namespace Kiv::NboAttrLog {

std::optional<String8> FlowIn::addPiece(AttributeId id, std::string_view body,
                                        char const* attribute) {
  // An empty body is the whole of the empty string; amid the pieces of another it adds nothing.
  if (body.empty() && partial_.contains(id)) return {};
  auto const place = static_cast<U8>(body.empty() ? Piece::first | Piece::last : body.front());
  if (place & ~(Piece::first | Piece::last)) throw AttrLogFormatException("bad string piece");
  if (place & Piece::first) partial_[id].clear();
  auto const text = partial_.find(id);
  // Without its beginning, the string was meant for an entity that this one has replaced, or its
  // beginning came while the entity under the id had left the log.
  if (text == partial_.end()) return {};
  if (!body.empty() && text->second.size() + (body.size() - 1) > longestString) {
    partial_.erase(text);
    throw AttrLogFormatException(std::string("the string of ") + attribute + " is longer than " +
                                 std::to_string(longestString >> 20) + " MiB");
  }
  if (!body.empty()) text->second += body.substr(1);
  if (!(place & Piece::last)) return {};
  return String8(partial_.extract(text).mapped());
}

void FlowIn::end(AttributeId id) {
  if (id == aid_) aid_ = 0;
  partial_.erase(id);
}

}  // namespace Kiv::NboAttrLog
