/*
 * Writes a text block about an uncaught exception to a log file and to stderr before the process
 * aborts. run_guarded installs on_terminate while its body runs; when an exception finds no
 * handler, on_terminate joins a header, the call chain and a description into one block, appends
 * it to the file and prints it. The description and the kind are found by rethrowing the stored
 * exception and catching it by type.
 */
#include "client/platform/crashlog.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#ifdef KS2_HAVE_BACKWARD
#include <backward.hpp>
#endif

#include "client/platform/paths.h"
#include "client/platform/version.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::crashlog {

namespace {

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return (status == 0 && out) ? std::string(out.get()) : std::string(name);
}

// The type name of the exception in flight (also for one not derived from std::exception).
std::string current_type_name() {
  if (const std::type_info* t = abi::__cxa_current_exception_type()) return demangle(t->name());
  return "unknown error";
}

std::terminate_handler g_previous = nullptr;

[[noreturn]] void on_terminate() {
  static std::atomic<bool> busy{false};
  // Without an exception in flight, as after a direct std::terminate call, nothing is written. The
  // flag lets just one entry write, so a second one, even from another thread, goes straight to
  // abort.
  if (std::exception_ptr error = std::current_exception(); error && !busy.exchange(true)) {
    std::string text;
    try {
      // An exception without a handler usually arrives here before the stack is unwound, so the
      // chain still holds the frames of the throw.
      text = block(error, call_chain(), std::time(nullptr));
    } catch (...) {
      text.clear();
    }
    try {
      if (!text.empty()) append(path(), text);
    } catch (...) {
      // The log cannot be written: the error still ends the program.
    }
    try {
      std::fputs(text.empty() ? describe(error).c_str() : text.c_str(), stderr);
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

fs::path path() {
  return paths::user_dir() / std::string(FILE_NAME);
}

std::string header(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return "--- " + std::string(stamp) + " client " + std::string(version::VERSION) + "\n";
}

std::string kind_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const core::Error& e) {
    return e.kind();
  } catch (...) {
    // The type is known only while the exception is being handled, so this runs inside the catch.
    return current_type_name();
  }
}

std::string message_line(std::string_view what) {
  if (core::text::length(what) <= WHAT_MAX) return core::log::escaped(what);
  // Cut before escaping, so the cut cannot split an escape.
  return core::log::escaped(core::text::prefix(what, WHAT_MAX)) + "... (cut; " + std::to_string(what.size()) +
         " bytes in all)";
}

std::string describe(const std::exception_ptr& error) {
  const std::string kind = kind_of(error);
  try {
    std::rethrow_exception(error);
  } catch (const core::Error& e) {
    return "  raised at " + e.place() + "\n" + kind + ": " + message_line(e.what()) + "\n";
  } catch (const std::exception& e) {
    return kind + ": " + message_line(e.what()) + "\n";
  } catch (...) {
    return kind + "\n";
  }
}

std::string call_chain() {
  std::string out = "Traceback (most recent call last):\n";
#ifdef KS2_HAVE_BACKWARD
  backward::StackTrace st;
  st.load_here(128);
  backward::TraceResolver resolver;
  resolver.load_stacktrace(st);
  // Outermost call first.
  for (std::size_t i = st.size(); i-- > 0;) {
    const backward::ResolvedTrace t = resolver.resolve(st[i]);
    const std::string fn = !t.source.function.empty() ? t.source.function : t.object_function;
    if (!t.source.filename.empty()) {
      out +=
          "  File \"" + t.source.filename + "\", line " + std::to_string(t.source.line) + ", in " + fn + "\n";
    } else {
      out += "  File \"" + t.object_filename + "\", in " + (fn.empty() ? "??" : fn) + "\n";
    }
  }
#else
  out += "  (no call chain in this build)\n";
#endif
  return out;
}

std::string block(const std::exception_ptr& error, const std::string& chain, std::time_t when) {
  return header(when) + chain + describe(error);
}

void append(const fs::path& file, std::string_view text) {
  std::error_code ec;
  const std::uintmax_t held = fs::file_size(file, ec);
  // A full log is moved aside, replacing the older one, so at most two files are kept. If the
  // limit were 1000, a file of 900 bytes and a block of 200 would trigger the move; a missing or
  // empty file takes a block of whatever size.
  if (!ec && held > 0 && held + text.size() > CRASH_LOG_BYTES) {
    fs::rename(file, file.parent_path() / OLDER_FILE_NAME, ec);
    if (ec) throw core::io_error("cannot move " + file.string() + " aside", ec.value());
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw core::io_error("cannot open " + file.string(), errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw core::io_error("cannot write " + file.string(), err);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) throw core::io_error("cannot write " + file.string(), errno);
}

void run_guarded(const std::function<void()>& body) {
  g_previous = std::set_terminate(on_terminate);
  // Nothing is caught here: a catch would end the exception before the handler sees it. The former
  // handler is put back only after body returns normally.
  body();
  std::set_terminate(g_previous);
}

}  // namespace ks2::client::crashlog
