#include <Kiv/core/ScopedValue.h>
#include <Kiv/log/Endpoint.h>
#include <Kiv/type/KivType.h>

#include <algorithm>

namespace Kiv {
namespace {

using NboAttrLog::In;
using NboAttrLog::MsgHeader;
using NboAttrLog::Out;
using NboAttrLog::PayloadSection;

constexpr U32 rootFlags = StreamAdapter::root | StreamAdapter::weak;

void needSection(U8 byte, PayloadSection section) {
  if (byte != static_cast<U8>(section)) throw AttrLogFormatException("bad orphan record");
}

/// Whether `entity` is `root` or stands in its tree.
bool isWithin(Entity const& entity, Entity const& root) {
  for (Ptr<Entity const> at = &entity; at; at = at->parent()) {
    if (at.ptr() == &root) return true;
  }
  return false;
}

/// Builds the entity of an orphan record, as the first of its types that is known here.
Ptr<Entity> readOrphan(In& in) {
  needSection(in.nextU8(), PayloadSection::types);
  KivType const* type = nullptr;
  String8 typeName;
  U8 tag = 0;
  while ((tag = in.nextU8()) == TypeId::tag) {
    typeName = in.nextString();
    if (!type) type = KivType::typeNode(typeName.view());
  }
  needSection(tag, PayloadSection::arguments);
  if (!type) throw AttrLogEntityException("unknown type " + valueToStrep(typeName));
  Ptr<Entity> entity = type->newEntity(&in, 0, 0, nullptr);
  needSection(in.nextU8(), PayloadSection::entityId);
  return entity;
}

}  // namespace

Endpoint::Endpoint(String8 peerName, std::size_t outputLimit)
    : demuxer_(new NboAttrLog::Demuxer(std::move(peerName), outputLimit)) {
  // However the link ends, the text tells of a record that has begun to arrive. Inside `receive`,
  // `unfinished_` may still hold whole records, and the reason is about them.
  demuxer_->whenFailingIs(
      [](void const* context) {
        auto const& end = *static_cast<Endpoint const*>(context);
        return end.receiving_ || end.unfinished_.empty() ? String8() : end.describeUnfinished();
      },
      this);
}

Endpoint::~Endpoint() {
  close();
  demuxer_->whenFailingIs(nullptr, nullptr);
  // A root that this end alone holds goes with it, and its observers hear its children go. They
  // may ask this end what it holds, so the roots are let go of here, while every member stands,
  // and not by the maps' own destructors.
  auto const mirrors = std::exchange(mirrors_, {});
  auto const published = std::exchange(published_, {});
}

// ---- Roots

void Endpoint::publish(String8 const& path, Ptr<Entity> const& root, Access access) {
  if (!isOpen()) throwInternalException("the link has ended: " + error());
  if (!root) throwRangeException(path + " cannot be published: the root is null");
  if (sendsNothing_) throwRangeException(path + " cannot be published: the link sends nothing");
  if (access == Access::writable && bringsNothing_) {
    throwRangeException(path + " cannot be published writable: the link brings nothing back");
  }
  Ptr<Out> const& out = demuxer_->out();
  if (published_.contains(path)) throwNameInUseException(path + " is already published");
  if (root->adapterOn(*out)) {
    throwNameInUseException(root->fullName() + " is already on this link");
  }
  refuseOverlap(*root);

  U32 const flags = rootFlags | StreamAdapter::authoritative |
                    (access == Access::readOnly ? U32{StreamAdapter::peerIsReadOnly} : 0);
  Ptr<StreamAdapter> const adapter = root->kivNboAttrLogSaIs(flags, 0, out, nullptr);
  adapter->kivOnInit();
  try {
    out->nextHeaderIs({.entityId = EntityId::control(), .attributeId = RuntimeId::mount});
    out << path << static_cast<U8>(access) << Out::TransactToken::close;
    adapter->doSerializeOrphan();
  } catch (Exception const& failure) {
    end("cannot publish a root: " + failure.text());
    throw;
  }
  published_[path] = root;
}

void Endpoint::mirror(String8 const& path, Ptr<Entity> const& root) {
  if (!isOpen()) throwInternalException("the link has ended: " + error());
  if (!root) throwRangeException(path + " cannot be mirrored: the root is null");
  if (bringsNothing_) throwRangeException(path + " cannot be mirrored: the link brings nothing");
  if (mirrors_.contains(path)) {
    if (std::ranges::find(unaskedRoots_, path) != unaskedRoots_.end()) {
      throwNameInUseException(path + " arrived from the peer before a mirror was given for it: " +
                              "call mirror before input is read");
    }
    throwNameInUseException(path + " already has a mirror");
  }
  refuseOverlap(*root);
  mirrors_.emplace(path, root);
  demuxer_->mirroredRootIs(*root);
}

void Endpoint::refuseOverlap(Entity const& root) const {
  for (auto const* roots : {&published_, &mirrors_}) {
    for (auto const& [path, other] : *roots) {
      String8 const onLink = ", which is already on this link as " + path;
      if (other.ptr() == &root) {
        throwNameInUseException(root.fullName() + " is already on this link as " + path);
      }
      if (isWithin(root, *other)) {
        throwNameInUseException(root.fullName() + " is within " + other->fullName() + onLink);
      }
      if (isWithin(*other, root)) {
        throwNameInUseException(root.fullName() + " holds " + other->fullName() + onLink);
      }
    }
  }
}

Ptr<Entity> Endpoint::mirror(String8 const& path) const {
  auto const found = mirrors_.find(path);
  return found == mirrors_.end() ? nullptr : found->second;
}

void Endpoint::mountRoot(Mount const& mount, Ptr<Entity> const& sent, EntityId id) {
  Ptr<Entity> const given = mirror(mount.path);
  Ptr<Entity> const root = given ? given : sent;
  if (root->fwkType() != sent->fwkType()) {
    throw AttrLogEntityException(mount.path + " is a " + sent->fwkType()->fullName() + ", not a " +
                                 root->fwkType()->fullName());
  }
  if (root->adapterOn(*demuxer_->out())) throwNameInUseException(mount.path + " is mounted twice");
  if (!demuxer_->isPlausible(id) || demuxer_->reactor(id)) {
    throw AttrLogFormatException("bad entity id");
  }
  auto const refuseConstants = [&] {
    throw AttrLogEntityException(mount.path + " was built with other constant arguments");
  };
  // A root takes the records of one source at a time. A host that links anew may make the new
  // link before it ends the old one, which then ends here, unless this one is refused.
  if (StreamAdapter* const before = given ? root->mirrorRootAdapter() : nullptr) {
    if (!before->hasConstantsOf(*sent)) refuseConstants();
    if (NboAttrLog::Demuxer* const other = before->streamDemuxer()) {
      other->fail(root->fullName() + " is mirrored by a link made since",
                  NboAttrLog::Demuxer::Ending::byHost);
    }
  }

  U32 const flags =
      rootFlags | (mount.access == Access::readOnly ? U32{StreamAdapter::writesNeedPermission} : 0);
  Ptr<StreamAdapter> const adapter = root->kivNboAttrLogSaIs(flags, 0, demuxer_->out(), nullptr);
  adapter->doEntityIdIs(id);
  if (given && !adapter->doAdoptArguments(*sent)) refuseConstants();
  if (given) adapter->awaitTree();
  mirrors_[mount.path] = root;
  if (!given) unaskedRoots_.push_back(mount.path);
}

// ---- Output

void Endpoint::sendKeptBack() {
  try {
    // A run that gives turns tries every reference that waits, which notes its entity again.
    if (demuxer_->out()->hasSufficientBuffer()) demuxer_->awaitedClear();
    demuxer_->scheduler().run(*demuxer_->out());
    demuxer_->sentKeptBack();
  } catch (std::exception const& failure) {
    end(String8("cannot stream: ") + failure.what());
  }
}

bool Endpoint::hasOutput() const {
  NboAttrLog::FlowOutScheduler const& scheduler = demuxer_->scheduler();
  return isOpen() && (!demuxer_->out()->pending().empty() || scheduler.hasReady() ||
                      (!scheduler.idle() && demuxer_->awaitedHasLeft()));
}

bool Endpoint::quiet() const { return !hasOutput() && demuxer_->scheduler().idle(); }

// ---- Input

void Endpoint::close(String8 const& reason) {
  demuxer_->fail(reason, NboAttrLog::Demuxer::Ending::byHost);
}

String8 Endpoint::describeUnfinished() const {
  std::size_t const arrived = unfinished_.size();
  String8 what = format("record %llu", demuxer_->received() + 1);
  String8 amount = format("%zu of its bytes", arrived);
  if (arrived >= sizeof(U32)) {
    In& in = *demuxer_->in();
    in.bytesIs(unfinished_);
    amount = format("%zu of its %zu bytes", arrived, MsgHeader::framedSize + in.nextU32());
    if (arrived >= MsgHeader::framedSize) {
      MsgHeader const header = in.nextHeader();
      what += ", for " + demuxer_->describe(header.entityId, header.attributeId) + ",";
    }
    in.bytesIs({});
  }
  return format("%s was left incomplete: %s arrived, from byte %llu of the input on", what.c_str(),
                amount.c_str(), bytesReceived_ - arrived);
}

inline void Endpoint::applyRecord(std::string_view record, U32 bodySize) {
  In& in = *demuxer_->in();
  in.bytesIs(record);
  // The link is open: records are read only then.
  MsgHeader const header = in.nextHeaderFromPeer();
  // The rest of the header tells nothing that applying a record needs.
  EntityId const entity = header.entityId;
  AttributeId const attribute = header.attributeId;
  demuxer_->countReceived();
  auto const fail = [this, entity, attribute](char const* what) {
    end(format("record %llu from %s, %s: %s", demuxer_->received(),
               demuxer_->out()->peerName().c_str(), demuxer_->describe(entity, attribute).c_str(),
               what));
  };
  try {
    if (entity == EntityId::control()) {
      applyControlRecord(attribute, in);
    } else {
      demuxer_->dispatch(entity, attribute, bodySize);
    }
  } catch (std::exception const& failure) {
    fail(failure.what());
  } catch (...) {
    fail("unknown exception");
  }
}

inline std::size_t Endpoint::applyRecords(std::string_view bytes) {
  std::size_t used = 0;
  // The link is open when this begins, and a record that ends it ends the loop.
  while (bytes.size() - used >= sizeof(U32)) {
    U32 const bodySize = ByteConnection::In::numberAt<U32>(bytes.data() + used);
    if (bodySize > Out::largestBody) {
      demuxer_->in()->bytesIs({});
      end(format("record %llu from %s: a body of %u bytes is too long", demuxer_->received() + 1,
                 demuxer_->out()->peerName().c_str(), bodySize));
      return used;
    }
    std::size_t const size = MsgHeader::framedSize + bodySize;
    if (bytes.size() - used < size) break;
    char const* const record = bytes.data() + used + sizeof bodySize;
    used += size;
    applyRecord(std::string_view(record, size - sizeof bodySize), bodySize);
    if (!isOpen()) break;
  }
  // Between two records nothing reads the input, which is let go of once, here.
  demuxer_->in()->bytesIs({});
  try {
    if (!published_.empty() && isOpen()) demuxer_->acknowledgeIfOwedMany();
    if (demuxer_->manyWent() && isOpen()) [[unlikely]]
      demuxer_->acknowledgeIfWentMany();
  } catch (std::exception const& failure) {
    end(String8("cannot acknowledge: ") + failure.what());
  }
  return used;
}

std::size_t Endpoint::applyKept(std::string_view bytes) { return applyRecords(bytes); }

void Endpoint::receive(std::string_view bytes) {
  if (!isOpen()) return;
  bytesReceived_ += bytes.size();
  if (receiving_ || !unfinished_.empty()) [[unlikely]]
    return receiveInFull(bytes);
  ScopedValue const guard(receiving_, true);
  std::size_t const used = applyRecords(bytes);
  // Mostly the bytes end with a record, and none were given while it was applied.
  if (used != bytes.size() || !queued_.empty() || !isOpen()) [[unlikely]]
    settleInput(bytes.substr(used));
}

void Endpoint::receiveInFull(std::string_view bytes) {
  if (receiving_) {
    // They follow whatever came before them, and the record in hand is not finished.
    queued_ += bytes;
    return;
  }
  ScopedValue const guard(receiving_, true);
  unfinished_ += bytes;
  unfinished_.erase(0, applyKept(unfinished_));
  settleInput({});
}

void Endpoint::settleInput(std::string_view rest) {
  if (!rest.empty()) unfinished_ = rest;
  while (!queued_.empty() && isOpen()) {
    unfinished_ += std::exchange(queued_, {});
    unfinished_.erase(0, applyKept(unfinished_));
  }
  if (!isOpen()) {
    unfinished_ = {};
    queued_ = {};
  }
}

void Endpoint::applyControlRecord(AttributeId id, In& in) {
  switch (id) {
    case RuntimeId::seen: return demuxer_->seenByPeerIs(in.nextU64());
    case RuntimeId::state: return demuxer_->nextIsStateIs();
    case RuntimeId::mount:
      mount_ = Mount{in.nextString(), in.nextbool() ? Access::writable : Access::readOnly};
      return;
    case RuntimeId::orphan: {
      Ptr<Entity> const entity = readOrphan(in);
      EntityId const entityId = in.nextEntityId();
      std::optional<Mount> const mount = std::exchange(mount_, std::nullopt);
      return mount ? mountRoot(*mount, entity, entityId) : demuxer_->orphanIs(entity, entityId);
    }
    default: throw AttrLogFormatException("unknown control record");
  }
}

}  // namespace Kiv
