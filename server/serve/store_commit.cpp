#include "server/serve/store_commit.h"

#include <filesystem>
#include <string>
#include <utility>

namespace ks2::server::serve {

rules::store::PassCommit pass_commit(EventLoop& loop, std::function<accounts::CharacterStore*()> characters) {
  return {.at_pass_end =
              [&loop](std::function<void()> write) {
                if (!loop.in_loop() || !loop.batches()) return false;
                loop.at_batch_end(EventLoop::AtEnd::Flush, std::move(write));
                return true;
              },
          .failed =
              [&loop, characters = std::move(characters)](const std::filesystem::path& file,
                                                          const std::string& error) {
                loop.post([characters, file, error] {
                  if (accounts::CharacterStore* store = characters()) store->folder_failed(file, error);
                });
              }};
}

}  // namespace ks2::server::serve
