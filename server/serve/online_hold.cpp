#include "server/serve/online_hold.h"

namespace ks2::server::serve {

OnlineAccounts::Hold& OnlineAccounts::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = other.owner_;
    account_ = other.account_;
    other.owner_ = nullptr;
  }
  return *this;
}

void OnlineAccounts::Hold::release() {
  if (owner_) owner_->release(account_);
  owner_ = nullptr;
}

std::optional<OnlineAccounts::Hold> OnlineAccounts::take(std::int64_t account,
                                                         std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  if (!freed_.wait_for(lock, wait, [&] { return !held_.contains(account); })) return std::nullopt;
  held_.insert(account);
  return Hold(*this, account);
}

bool OnlineAccounts::held(std::int64_t account) const {
  std::lock_guard lock(mu_);
  return held_.contains(account);
}

void OnlineAccounts::cut(std::int64_t account, std::string line) {
  std::lock_guard lock(mu_);
  if (!held_.contains(account)) return;
  // The first words asked stand: a deletion right after a ban (whose own line is empty)
  // still lets the player read the ban; an empty ask takes the words of a later one.
  auto [it, fresh] = cut_.try_emplace(account, line);
  if (!fresh && it->second.empty()) it->second = std::move(line);
}

std::optional<std::string> OnlineAccounts::cut_asked(std::int64_t account) const {
  std::lock_guard lock(mu_);
  const auto it = cut_.find(account);
  return it == cut_.end() ? std::nullopt : std::optional(it->second);
}

void OnlineAccounts::release(std::int64_t account) {
  {
    std::lock_guard lock(mu_);
    held_.erase(account);
    cut_.erase(account);
  }
  freed_.notify_all();
}

}  // namespace ks2::server::serve
