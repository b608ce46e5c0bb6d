// The members of Entity that spell and follow paths.

#include <Kiv/entity/Entity.h>

namespace Kiv {
namespace {

// `takeStep` removes either escape by this one's size, so both must stay equally long.
constexpr std::string_view escapedSlash = "%2F";
constexpr std::string_view escapedPercent = "%25";

}  // namespace

String8 Entity::fullName() const {
  // The top's name is taken as it stands, without a slash or escapes.
  if (!parent_) return name();
  std::string path(parent_->fullName().view());
  parent_->appendStepsTo(*this, path);
  return path;
}

Ptr<Entity> Entity::lookup(std::string_view path) {
  // An empty path yields this entity itself. Each `follow` must shorten the path or return null,
  // or the loop would not end.
  Entity* entity = this;
  while (entity && !path.empty()) entity = entity->follow(path);
  return entity;
}

void Entity::appendStepsTo(Entity const& child, std::string& path) const {
  appendStep(path, child.name().view());
}

Entity* Entity::follow(std::string_view&) { return nullptr; }

void Entity::appendStep(std::string& path, std::string_view step) {
  path += '/';
  for (char const c : step) {
    if (c == '/' || c == '%') {
      path += c == '/' ? escapedSlash : escapedPercent;
    } else {
      path += c;
    }
  }
}

std::string Entity::takeStep(std::string_view& path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  std::string step;
  while (!path.empty() && path.front() != '/') {
    bool const slash = path.starts_with(escapedSlash);
    step += slash ? '/' : path.front();
    // From "/a%2Fb%25/c" this takes "a/b%" and leaves "/c". A '%' that starts neither escape is
    // kept as a plain character.
    path.remove_prefix(slash || path.starts_with(escapedPercent) ? escapedSlash.size() : 1);
  }
  return step;
}

}  // namespace Kiv
