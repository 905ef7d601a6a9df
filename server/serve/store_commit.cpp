/*
 * Ties the stores' writes to the loop's pass and to the server's stop. While the loop runs,
 * pass_commit's callbacks queue a write for the batch's end, report a failed one to the character
 * store and refuse a change whose audit line was not kept. At the stop, write_stores gathers the
 * failures into one exception, which stop_status turns into an exit status.
 */
#include "server/serve/store_commit.h"

#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "core/audit.h"
#include "core/error.h"
#include "core/log.h"

namespace ks2::server::serve {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

}  // namespace

rules::store::PassCommit pass_commit(EventLoop& loop, std::function<accounts::CharacterStore*()> characters) {
  return {.at_pass_end =
              [&loop](std::function<void()> write) {
                // False tells the caller nothing was queued: off the loop's thread, or without
                // batches, there is no pass end to wait for.
                if (!loop.in_loop() || !loop.batches()) return false;
                loop.at_batch_end(EventLoop::AtEnd::Flush, std::move(write));
                return true;
              },
          .failed =
              [&loop, characters = std::move(characters)](const std::filesystem::path& file,
                                                          const std::string& error) {
                // Posted, so the store is looked up when the task runs and may be null by then;
                // file and error are captured by copy because the references may not last that
                // long.
                loop.post([characters, file, error] {
                  if (accounts::CharacterStore* store = characters()) store->folder_failed(file, error);
                });
              },
          // A change whose line the audit file did not keep is refused, in every store alike.
          .unkept = []() -> std::optional<std::string> {
            if (core::log::sync_audit()) return std::nullopt;
            return "the changes' lines cannot be kept: " +
                   core::log::audit_fault().value_or("the audit file keeps no lines");
          }};
}

void write_stores(const std::vector<StoreWrite>& stores) {
  std::string unwritten;
  for (const StoreWrite& store : stores) {
    std::string why;
    try {
      if (!store.write()) why = "the write failed";
    } catch (const std::exception& e) {
      why = e.what();
    }
    // An exception caught above does not keep the next stores from being tried; two failures read
    // as "a (the write failed); b (disk full)".
    if (!why.empty()) unwritten += (unwritten.empty() ? "" : "; ") + store.file.string() + " (" + why + ")";
  }
  if (!unwritten.empty()) throw core::IoError("not written: " + unwritten, 0);
}

void end_stores(const std::function<void(const std::function<void()>&)>& on_loop, const StoreEnds& ends) {
  // An end left empty is skipped; the list's order is the order of release.
  for (const std::function<void()>* end :
       {&ends.others, &ends.characters, &ends.written_by_characters, &ends.accounts})
    if (*end) on_loop(*end);
}

int stop_status(const std::function<void()>& write_all, std::ostream& err, std::string_view program) {
  try {
    write_all();
    return 0;
  } catch (const std::exception& e) {
    logger()->error("{}: the stop could not write every store: {}", program, e.what());
    err << program << ": stopped, but the stores were not all written: " << e.what()
        << " (their last changes are lost unless the disk takes writes again before the next start)\n";
    return 1;
  }
}

}  // namespace ks2::server::serve
