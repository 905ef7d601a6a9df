// The Name box as a one-line field: a click opens it on the pet's present name, typed
// characters (the text the key press carries) and Backspace edit it by code points,
// Enter checks the nickname rule and sends the rename for the uid the edit began on,
// Escape drops it.
#include <SDL.h>

#include "client/net/session.h"
#include "client/ui/panels/pet/pet.h"
#include "core/text.h"
#include "rules/pets/names.h"

namespace ks2::client::ui::panels {

namespace {

bool typeable(std::string_view s) {
  if (s.size() != 1) return false;  // one ASCII character is one byte; anything else is refused
  const unsigned char c = static_cast<unsigned char>(s[0]);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == ' ';
}

}  // namespace

void PetStatusWindow::_start_rename(const Pet& pet) {
  editing_uid = pet.uid;
  edit_text = core::text::prefix(pet.name, static_cast<std::size_t>(petmod::NAME_LIMIT));
}

bool PetStatusWindow::content_key(const Event& event) {
  if (!editing_uid) return false;
  if (event.type != EventType::KEYDOWN) return true;
  switch (event.key) {
    case SDLK_BACKSPACE:
      edit_text = core::text::drop_last(edit_text);
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      _confirm_rename();
      return true;
    case SDLK_ESCAPE:
      editing_uid.reset();
      return true;
    default:
      break;
  }
  if (typeable(event.unicode) &&
      core::text::length(edit_text) < static_cast<std::size_t>(petmod::NAME_LIMIT)) {
    edit_text += event.unicode;
  }
  return true;
}

void PetStatusWindow::_confirm_rename() {
  if (!editing_uid) return;
  const std::uint32_t uid = *std::exchange(editing_uid, std::nullopt);
  const std::optional<Pet> pet = _pet(uid);
  if (!pet || edit_text == pet->name) return;
  const std::string kind = petmod::species_name_of(pet->species);
  if (const auto refusal = petmod::nickname_refusal(edit_text, kind)) {
    _toast(*refusal);
    return;
  }
  net::Session* s = _session();
  if (s && s->rename_pet(uid, edit_text)) _play("Button01");
}

}  // namespace ks2::client::ui::panels
