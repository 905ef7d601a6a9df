# Precompiled headers: the standard library's, nlohmann/json's, fmt's and spdlog's headers
# (with SDL's for the client, and gtest's and gmock's for the tests) are nineteen lines in
# twenty of what a file parses; the tree's own headers weigh a fiftieth, except the world
# screen's, which its files share (the `world` set). Each set is compiled once, by a target of
# its own below, and every library, test program, benchmark and fuzz target takes its set from
# there (REUSE_FROM), so a build compiles four headers, not one per library. Every set also
# holds core/fmt_engine.h, which keeps fmt's formatting engine out of every file's code. The parse they spare is most of a small file's compile; a large one spends its
# time instantiating templates and generating code, which a precompiled header does not
# spare (with GCC; clang also instantiates the header's own templates once, in the header).
#
# The precompiled header is an optimisation only: every file still includes what it uses,
# and KS2_PCH=OFF (an option of the top CMakeLists.txt) builds the tree without one, which
# is how a missing include shows. scripts/check's clang-tidy reads the commands without it.

# The flags a precompiled header and each file that takes it must share: a macro the
# header's sources test must be defined alike on both sides (GCC drops a header that was
# built otherwise, and -Winvalid-pch with -Werror makes that an error; clang refuses it).
# fmt's and spdlog's macros come with their libraries, which every library links; -pthread
# defines _REENTRANT, which glibc's features.h tests, so every side takes it.
add_library(ks2_pch_flags INTERFACE)
target_link_libraries(ks2_pch_flags INTERFACE spdlog::spdlog fmt::fmt nlohmann_json::nlohmann_json)
target_compile_options(ks2_pch_flags INTERFACE -pthread)

set(_ks2_pch_std
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <span> <sstream> <stdexcept> <string> <string_view> <system_error> <thread> <tuple>
  <unordered_map> <utility> <variant> <vector>)
set(_ks2_pch_libs <nlohmann/json.hpp> <fmt/format.h> <spdlog/spdlog.h>
  "${PROJECT_SOURCE_DIR}/core/fmt_engine.h")

# ks2_pch_set(NAME HEADERS ... LIBS ...): the target ks2_pch_NAME, which precompiles HEADERS
# with the tree's options and the usage requirements of LIBS (for their include folders and
# macros).
function(ks2_pch_set name)
  cmake_parse_arguments(arg "" "" "HEADERS;LIBS" ${ARGN})
  set(stub "${PROJECT_BINARY_DIR}/pch/${name}.cpp")
  if(NOT EXISTS "${stub}")
    file(WRITE "${stub}" "// The precompiled header set ${name} is built with this file's target.\n")
  endif()
  add_library(ks2_pch_${name} OBJECT "${stub}")
  target_link_libraries(ks2_pch_${name} PRIVATE ks2_options ks2_pch_flags ${arg_LIBS})
  target_precompile_headers(ks2_pch_${name} PRIVATE ${arg_HEADERS})
  # clang writes the header's time into it, which would make every file that takes it miss
  # the compiler cache after a fresh build of the header.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(ks2_pch_${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

# The libraries that draw or read SDL's types take the set with SDL's headers; the rest take
# the plain one.
set(KS2_PCH_SDL_LIBRARIES
  ks2_client_platform ks2_client_gfx ks2_client_assets ks2_client_shell ks2_client_ui
  ks2_client_world ks2_client_battle ks2_client ks2_devkit_packs ks2_devkit)
# The screens take those and the world screen's own header, which most of their files
# include and which brings in most of the client's session and world: three seconds of
# each such file's parse.
set(KS2_PCH_WORLD_LIBRARIES ks2_client_screens)

if(KS2_PCH)
  ks2_pch_set(base HEADERS ${_ks2_pch_std} ${_ks2_pch_libs})
  ks2_pch_set(sdl HEADERS ${_ks2_pch_std} ${_ks2_pch_libs} <SDL.h> LIBS SDL2::SDL2)
  ks2_pch_set(world HEADERS ${_ks2_pch_std} ${_ks2_pch_libs} <SDL.h>
              "${PROJECT_SOURCE_DIR}/client/screens/world/world.h"
              LIBS SDL2::SDL2 ks2_client_battle)
  if(KS2_BUILD_TESTS)
    find_package(GTest REQUIRED)
    ks2_pch_set(test HEADERS ${_ks2_pch_std} ${_ks2_pch_libs} <SDL.h> <gtest/gtest.h> <gmock/gmock.h>
                LIBS SDL2::SDL2 GTest::gtest GTest::gmock)
  endif()
endif()

# ks2_use_pch(target [SET]): `target` takes the precompiled header set SET (base, sdl, world or
# test); without SET, a library's set follows KS2_PCH_WORLD_LIBRARIES and
# KS2_PCH_SDL_LIBRARIES. Nothing under KS2_PCH=OFF.
function(ks2_use_pch target)
  if(NOT KS2_PCH)
    return()
  endif()
  if(ARGC GREATER 1)
    set(pch_set "${ARGV1}")
  elseif(target IN_LIST KS2_PCH_WORLD_LIBRARIES)
    set(pch_set world)
  elseif(target IN_LIST KS2_PCH_SDL_LIBRARIES)
    set(pch_set sdl)
  else()
    set(pch_set base)
  endif()
  target_link_libraries(${target} PRIVATE ks2_pch_flags)
  target_precompile_headers(${target} REUSE_FROM ks2_pch_${pch_set})
endfunction()
