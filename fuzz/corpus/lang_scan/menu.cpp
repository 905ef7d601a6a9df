/*
 * Puts string literals in varied settings: plain, formatted, compared, logged, JSON, raw and
 * joined.
 */
namespace ui {
const char* kTitle = "Main Menu";
void f() {
  show(fmt::format("Bought {}x {}{}", n, item.name, n != 1 ? "s" : ""));
  if (s == "Compared") log->info("x");
  Json o{{"Key", "Value"}};
  auto r = R"x(Raw "text")x"
           u8" more";
  char c = '\'';
}
}  // namespace ui
