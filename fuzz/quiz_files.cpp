// The errand quiz's files as any bytes: the question file and the answer key (the first
// half of the input and the rest), read through the quiz rules and the errand offers that
// carry its codes. Every question is a row or nothing and every verdict a plain yes or no.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/log.h"
#include "fuzz/check.h"
#include "fuzz/scratch.h"
#include "rules/common/data_dir.h"
#include "rules/quiz.h"

namespace quiz = ks2::rules::quiz;
using ks2::core::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto folder = fuzz_scratch() / "quiz";
  static const bool once = [&] {
    ks2::rules::data_dir::set(folder);
    ::unsetenv(std::string(quiz::ANSWERS_ENV).c_str());
    return true;
  }();
  (void)once;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_put(folder / std::string(quiz::QUESTIONS_FILE), bytes.substr(0, size / 2));
  fuzz_put(folder / std::string(quiz::ANSWERS_FILE), bytes.substr(size / 2));
  quiz::testing::reset();  // a file rewritten within one clock tick still reads anew
  // A question file the content sync's check passes holds the rows its list holds.
  const bool refused = quiz::questions_trouble(bytes.substr(0, size / 2)).has_value();
  const std::int64_t n = quiz::count();
  check(n >= 0);
  check(!refused || n == 0);
  for (std::int64_t i : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, n - 1, n}) {
    const Json as_code(quiz::code(i));
    const auto q = quiz::question(as_code);
    check(!q.has_value() || (i >= 0 && i < n));  // a row left out is nothing in its place
    check(!q.has_value() || q->is_object());
    (void)quiz::question(Json(i));
    for (const Json& pick : {Json(0), Json(1), Json(4), Json("2"), Json(INT64_MAX), Json(nullptr)})
      (void)quiz::correct(as_code, pick);
  }
  return 0;
}
