#include "tools/devserver/post.h"

#include "core/error.h"
#include "core/log.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/store/record.h"
#include "tools/devserver/core.h"

namespace ks2::devserver {

namespace postbox = rules::postbox;
using core::Json;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

PostDesk::PostDesk(ServerCore& core, std::uint32_t me, std::string my_name)
    : core_(core), me_(me), my_name_(std::move(my_name)) {
  seed_friends(core_, me_);
}

bool post_entry_letters(ServerCore& core, postbox::Postbox& box, const StoredCharacter& who,
                        const StoredCharacter& sable) {
  return core.call([&] {
    auto& store = core.characters();
    const Json* c = store.record(who.identity, who.id);
    const Json* sender = store.record(sable.identity, sable.id);
    if (!c || !sender) return false;
    const std::string name = server::accounts::text_field(*sender, "name");
    // The mark goes first, and is on the store's journal once it is saved: a store that
    // stops between the two leaves the letters unsent, never sent twice.
    try {
      if (!server::accounts::mark_handed(store, who.identity, who.id, LETTERS_POSTED_FIELD)) return false;
    } catch (const core::Error& e) {
      logger()->error("Sable's letters for character {} wait: the character store could not be written: {}",
                      who.id, e.what());
      return false;
    }
    const Json gift = Json::array({Json{{"kind", postbox::GOLD}, {"qty", GIFT_GOLD}},
                                   Json{{"kind", postbox::ITEM}, {"type", postbox::MAIL_ITEM}, {"qty", 2}}});
    // The welcome first, so that the box lists the gift on top.
    box.post(who.id, sable.id, name, "Welcome to Amberfield",
             "The Amber Wardens keep the road. Come and find us.");
    box.post(who.id, sable.id, name, "For the road", "Some gold, and two Mails so you can write back.", gift);
    logger()->info("Sable's two letters posted for character {}", who.id);
    return true;
  });
}

}  // namespace ks2::devserver
