// A bare windowed loop: what any program that shows a window of this size and changes a
// little of it 60 times a second costs on this X server, beside which bench_client_cpu
// reads the client's own CPU. It opens a window of WIDTHxHEIGHT (its first argument,
// 800x600 without one), fills its surface once, and then on each pass takes the events,
// moves a small patch (as large as the client's pointer and its trail) along a circle and
// puts it and where it was on the window, resting until the next 1/60 s. It ends on a
// quit event or on TERM. Its first line says when its first frame was shown, in seconds
// after the process started (read as the client reads its own).
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

volatile std::sig_atomic_t stop = 0;

void on_term(int) {
  stop = 1;
}

// Seconds since this process started (its start in /proc/self/stat, the 20th field after
// the name, against the boot clock); -1 where that cannot be read.
double seconds_since_start() {
  std::ifstream in("/proc/self/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  for (int i = 0; i < 20 && rest >> field; ++i) {
  }
  timespec now{};
  if (!rest || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
         std::atof(field.c_str()) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  int w = 800, h = 600;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &w, &h) != 2) {
    std::fprintf(stderr, "usage: %s [WIDTHxHEIGHT]\n", argv[0]);
    return 2;
  }
  if (w < 64 || h < 64 || w > 8192 || h > 8192) {
    std::fprintf(stderr, "the size must be 64 to 8192 pixels a side\n");
    return 2;
  }
  std::signal(SIGTERM, on_term);
  // The window's own surface, put on the window by the video driver as the client's is
  // (without a renderer, which on a machine without a GPU would be software GL).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL cannot start: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("frame loop baseline", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_SHOWN);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface) {
    std::fprintf(stderr, "no window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 30, 40, 30));
  SDL_UpdateWindowSurface(window);
  const double first = seconds_since_start();
  std::printf("frame loop baseline at %dx%d, first frame shown %.3f s after start\n", w, h, first);
  std::fflush(stdout);
  constexpr int PATCH_W = 20, PATCH_H = 44;
  constexpr double FRAME_MS = 1000.0 / 60.0;
  SDL_Rect was{w / 2, h / 2, PATCH_W, PATCH_H};
  const Uint64 start = SDL_GetTicks64();
  for (Uint64 pass = 0; !stop; ++pass) {
    for (SDL_Event e; SDL_PollEvent(&e);) {
      if (e.type == SDL_QUIT) stop = 1;
    }
    const double t = static_cast<double>(pass) / 60.0;
    const SDL_Rect now{w / 2 + static_cast<int>(std::lround(40 * std::cos(t))),
                       h / 2 + static_cast<int>(std::lround(40 * std::sin(t))), PATCH_W, PATCH_H};
    SDL_FillRect(surface, &was, SDL_MapRGB(surface->format, 30, 40, 30));
    SDL_FillRect(surface, &now, SDL_MapRGB(surface->format, 200, static_cast<Uint8>(pass), 220));
    SDL_Rect parts[2] = {was, now};
    SDL_UpdateWindowSurfaceRects(window, parts, 2);
    was = now;
    const double due = static_cast<double>(pass + 1) * FRAME_MS;
    const double elapsed = static_cast<double>(SDL_GetTicks64() - start);
    if (due > elapsed) SDL_Delay(static_cast<Uint32>(due - elapsed));
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
