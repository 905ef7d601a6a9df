#include "tools/devserver/post.h"

#include "client/net/session_consts.h"
#include "core/json.h"
#include "rules/friends/wire.h"
#include "rules/postbox_wire.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace ns = client::net::session;

std::vector<Reply> entry_mail(std::uint32_t epoch) {
  const core::Json letter{{"id", WELCOME_LETTER_ID},
                          {"from_id", VISITOR_ID},
                          {"sent", epoch},
                          {"opened", 0},
                          {"from_name", VISITOR_NAME},
                          {"subject", "Welcome to Amberfield"},
                          {"text", "The Amber Wardens keep the road. Come and find us."},
                          {"attachments", core::Json::array()}};
  const rules::friends::Message message{WELCOME_MESSAGE_ID, VISITOR_ID, epoch, std::string(VISITOR_NAME),
                                        "Meet me at the gate!"};
  return {{ns::OP_WORLD, ns::SUB_POST_LIST, rules::postbox::box_body({letter}, true)},
          {ns::OP_WORLD, ns::SUB_FRIEND_MAIL, rules::friends::mail_body({message})}};
}

}  // namespace ks2::devserver
