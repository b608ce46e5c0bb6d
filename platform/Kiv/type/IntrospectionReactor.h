#pragma once

#include <Kiv/type/KivType.h>

namespace Kiv {

/// Receives the description of a library's types. What it is told is kept on the type objects; a
/// handler can follow the calls as they are made. Descriptions may nest, and it keeps no state
/// between calls.
class KIV_PUBLIC IntrospectionReactor : public PtrInterface {
 public:
  enum class Call {
    handleNameSpace,
    handleType,
    handleScopeExit,
    defNoninstantiatingAttr,
    attrDel,
    attrIs,
    handleAttr,
    handleAttrContextExit,
    valAttrIs,
    forcePointerAccessH,
  };

  class KIV_PUBLIC Handler : public PtrInterface {
   public:
    /// Libraries describe their types only to an active handler.
    bool active() const { return active_; }
    void activeIs(bool active) { active_ = active; }

    /// `subject` is the short name of the namespace, type or attribute, if the call has one.
    virtual void onCall(Call call, std::string_view subject);

   private:
    bool active_ = true;
  };

  /// The process's reactor. From its first use it has an active handler.
  static Ptr<IntrospectionReactor> global();

  Ptr<Handler> const& handler() const { return handler_; }
  void handlerIs(Ptr<Handler> handler) { handler_ = std::move(handler); }
  bool active() const { return handler_ && handler_->active(); }

  /// Each of these two opens a scope, which `handleScopeExit` closes.
  void handleNameSpace(char const* name);
  void handleType(Ptr<KivType const> const& type, Ptr<KivType const> const& base);
  void handleScopeExit();

  /// Defines an attribute that makes no children, and appends it to the owner's attributes.
  Ptr<KivAttr> defNoninstantiatingAttr(Ptr<KivType> const& owner, Name name,
                                       Ptr<KivType> const& attrType, Ptr<KivType> const& keyType,
                                       KivAttr::AttrFlags const& flags,
                                       KivAttr::KivAttrIntrospectionFlags introspectionFlags,
                                       AttributeId id);

  /// Announces a descriptor that the caller has built.
  void handleAttr(Ptr<KivAttr> const& attr);
  void handleAttrContextExit();

  /// Passes a call on to the handler, if it is active.
  void report(Call call, std::string_view subject = {}) const;

 private:
  IntrospectionReactor() = default;

  Ptr<Handler> handler_ = new Handler;
};

/// Takes the address of a pointer to an operator of `Ptr`, so that a library holds that operator
/// for a debugger to call.
KIV_PUBLIC void forcePointerAccessH(void const* memberPointer);

}  // namespace Kiv
