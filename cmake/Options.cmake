# Compiler settings shared by every target of the tree.
#
# The installed libraries name ks2_options among what their users link (the KS2 package
# exports it as KS2::ks2_options), so what a user must link with to take the archives (the
# sanitizer and fuzzer runtimes of an instrumented build) is a plain interface option. The
# project's own choices (its warnings, its linker, compressed debug information, the
# player build's debug information and source map) are build-interface only: they stay
# with the tree's own targets and never reach a project that links the package.
add_library(ks2_options INTERFACE)
target_compile_options(ks2_options INTERFACE
  $<BUILD_INTERFACE:-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers>
  # Worked figures must come out bit for bit: no fused multiply-add, no fast-math.
  $<BUILD_INTERFACE:-ffp-contract=off -fno-fast-math>)
# The ci preset turns every warning into an error, so that a new one fails the run instead of
# scrolling past; the few false positives of a compiler are silenced where they stand.
option(KS2_WERROR "Treat compiler warnings as errors" OFF)
if(KS2_WERROR)
  target_compile_options(ks2_options INTERFACE $<BUILD_INTERFACE:-Werror>)
endif()
# GCC 12 at -O3 warns inside libstdc++'s own inlined string and vector copies (a string
# built from a literal and a number, a vector grown by resize) about overlaps and bounds
# that cannot happen; GCC 13 no longer does. Only those optimised builds are spared them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(ks2_options INTERFACE $<BUILD_INTERFACE:$<$<CONFIG:Release>:-Wno-restrict -Wno-array-bounds>>)
endif()
# LLVM's linker, where the toolchain has it, links the large test executables in a tenth
# of the time the default one takes. It writes no build id unless asked, and a packaged
# program's detached debug symbols are found by theirs.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KS2_HAVE_LLD)
if(KS2_HAVE_LLD)
  target_link_options(ks2_options INTERFACE $<BUILD_INTERFACE:-fuse-ld=lld>)
endif()
check_linker_flag(CXX -Wl,--build-id=sha1 KS2_HAVE_BUILD_ID)
if(KS2_HAVE_BUILD_ID)
  target_link_options(ks2_options INTERFACE $<BUILD_INTERFACE:-Wl,--build-id=sha1>)
endif()
# Debug information is most of what an object and an executable weigh. Both keep it
# compressed (gdb and the crash log's resolver read it so), which brings a whole build of
# the tree with its tests, benchmarks and fuzz targets to a fraction of the disk.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-gz=zlib KS2_HAVE_GZ)
if(KS2_HAVE_GZ)
  target_compile_options(ks2_options INTERFACE $<BUILD_INTERFACE:$<$<CONFIG:Debug,RelWithDebInfo>:-gz=zlib>>)
  target_link_options(ks2_options INTERFACE $<BUILD_INTERFACE:$<$<CONFIG:Debug,RelWithDebInfo>:-gz=zlib>>)
endif()
# No object names a folder of the machine that built it, whatever the build: every file name
# the compiler writes into one (its debug information, __FILE__, the place an error is
# thrown) gives a source from the tree's top, and the build folder, where the compiler runs,
# as "." (the more specific map last: GCC takes the last that matches, clang the longest).
# So the installed archives are the same from any folder, and a program names none.
check_cxx_compiler_flag(-ffile-prefix-map=/a=/b KS2_HAVE_FILE_PREFIX_MAP)
if(KS2_HAVE_FILE_PREFIX_MAP)
  target_compile_options(ks2_options INTERFACE
    $<BUILD_INTERFACE:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=;-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>)
endif()
# A player build is what a package ships. Built optimised without debug information (the
# player preset), it takes line tables, compressed where the compiler can, for the debug
# symbols package (a crash's stack names files and lines; the program's own install stays a
# few times its stripped size). A player build on other flags keeps them as they are (the
# package test's, which shares the ci build's).
if(KS2_PLAYER_BUILD)
  target_compile_options(ks2_options INTERFACE $<BUILD_INTERFACE:$<$<CONFIG:Release,MinSizeRel>:-g1>>)
  if(KS2_HAVE_GZ)
    target_compile_options(ks2_options INTERFACE $<BUILD_INTERFACE:$<$<CONFIG:Release,MinSizeRel>:-gz=zlib>>)
    target_link_options(ks2_options INTERFACE $<BUILD_INTERFACE:$<$<CONFIG:Release,MinSizeRel>:-gz=zlib>>)
  endif()
endif()
if(KS2_SANITIZE)
  # Without the dynamic-type check: it proves an object's type by copying the memory before
  # its vtable through a pipe it opens each time, so in a test that has taken every file
  # descriptor (tests/support NoFreeDescriptors: a store's way through a full descriptor
  # table) the pipe fails and a sound virtual call is reported as a bad one. The address
  # sanitizer still catches the freed and overrun objects that give a bad vtable.
  target_compile_options(ks2_options INTERFACE -fsanitize=address,undefined -fno-sanitize=vptr
                                               -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(ks2_options INTERFACE -fsanitize=address,undefined -fno-sanitize=vptr)
endif()
if(KS2_TSAN)
  # The data races of the server's threads (scripts/tsan). The race detector cannot share a
  # process with the address sanitizer or the fuzzer's coverage.
  if(KS2_SANITIZE OR KS2_FUZZ OR KS2_FUZZ_BESIDE)
    message(FATAL_ERROR "KS2_TSAN goes with none of KS2_SANITIZE, KS2_FUZZ, KS2_FUZZ_BESIDE")
  endif()
  target_compile_options(ks2_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(ks2_options INTERFACE -fsanitize=thread)
endif()
if(KS2_FUZZ)
  # Instrument the libraries for coverage; only the fuzz executables link the fuzzer's main.
  # Undefined behaviour ends a fuzz run, as it ends a test of the asan preset.
  target_compile_options(ks2_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                               -fno-sanitize-recover=undefined)
  target_link_options(ks2_options INTERFACE -fsanitize=address,undefined)
endif()

if(KS2_FUZZ_BESIDE)
  if(KS2_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KS2_FUZZ_BESIDE needs clang and no KS2_FUZZ (the fuzz preset is the other way)")
  endif()
  # Coverage for libFuzzer in every object; every program links the fuzzer's runtime without
  # its main (the fuzz targets take the main as well, fuzz/CMakeLists.txt).
  target_compile_options(ks2_options INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(ks2_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

function(ks2_target_options target)
  target_link_libraries(${target} PRIVATE ks2_options)
endfunction()
