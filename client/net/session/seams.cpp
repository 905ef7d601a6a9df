/*
 * Keeps two replaceable hooks in function-local statics, which the setters overwrite without a
 * lock and the queries consult afresh on each call.
 */
#include "client/net/session/seams.h"

#include <utility>

#include "rules/lang/lang.h"

namespace ks2::client::net::session {

namespace {

// Built on first use, so registration works even during static initialisation.
std::function<std::string()>& language_source() {
  static std::function<std::string()> source;
  return source;
}

std::function<bool(std::string_view)>& gm_list() {
  static std::function<bool(std::string_view)> check;
  return check;
}

}  // namespace

std::string language() {
  const auto& source = language_source();
  // A registered source's answer is normalised too, never returned raw.
  return rules::lang::normalise(source ? source() : std::string(rules::lang::DEFAULT));
}

void set_language_source(std::function<std::string()> source) {
  language_source() = std::move(source);
}

bool is_gm_account(std::string_view name) {
  const auto& check = gm_list();
  // Calling an empty std::function would throw std::bad_function_call.
  return check ? check(name) : false;
}

void set_gm_list(std::function<bool(std::string_view)> check) {
  gm_list() = std::move(check);
}

}  // namespace ks2::client::net::session
