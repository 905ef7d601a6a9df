# What `cmake --install` lays out for a player, and the packages CPack makes of it.
#
# Two layouts of one program. The player's own install (`cmake --install`, and the
# .tar.gz) is one folder: the program in Bin/ with its data folder beside it (the tables,
# the server list and the window icon), as the player build looks for them, bin/ks2
# leading to it; the packs go to Data/ at the install's top. The .deb lays the same files
# out as Debian does (the `system` component, which only a package asks for): the program
# in lib/ks2 with data/ beside it leading to share/ks2, games/ks2 leading to the program,
# the copyright and the changelog in share/doc/ks2. Both carry the desktop entry and the
# icons where the freedesktop rules look for them (share/applications, the hicolor theme,
# component `desktop` for the icons) and the manual page in share/man/man6.
include_guard(GLOBAL)

set(_ks2_data data/servers.json data/zones.json data/icon.png)
install(TARGETS ks2 RUNTIME DESTINATION Bin COMPONENT player)
install(FILES ${_ks2_data} DESTINATION Bin/data COMPONENT player)
install(TARGETS ks2 RUNTIME DESTINATION lib/ks2 COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${_ks2_data} DESTINATION share/ks2 COMPONENT system EXCLUDE_FROM_ALL)

# ks2_install_link(LINK TARGET COMPONENT...): the symbolic link LINK (under the prefix)
# leading to TARGET (relative to the link's folder), written at install time.
function(ks2_install_link link target)
  install(CODE "
    set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\")
    get_filename_component(_dir \"\${_link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${_dir}\")
    file(CREATE_LINK ${target} \"\${_link}\" SYMBOLIC)
    message(STATUS \"Installing: \${_link} -> ${target}\")
  " ${ARGN})
endfunction()
# bin/ks2 leads to the program (a link: the program still finds its data beside itself),
# so that an install under /usr or ~/.local puts it on the PATH. In the .deb, the program
# reads its data folder through the link beside it, as in the one-folder layout.
ks2_install_link(bin/ks2 ../Bin/ks2 COMPONENT player)
ks2_install_link(games/ks2 ../lib/ks2/ks2 COMPONENT system EXCLUDE_FROM_ALL)
ks2_install_link(lib/ks2/data ../../share/ks2 COMPONENT system EXCLUDE_FROM_ALL)

# The entry names the program by its absolute path, which is known only at install time
# (a package installs under its own prefix, not the one the build was configured with);
# in the archive a player unpacks anywhere, by its name on the PATH
# (packaging/CPackOptions.cmake).
file(READ ${PROJECT_SOURCE_DIR}/packaging/ks2.desktop.in _ks2_desktop)
function(ks2_install_entry program)
  install(CODE "
    set(_entry [=[${_ks2_desktop}]=])
    set(_exec \"\${CMAKE_INSTALL_PREFIX}/${program}\")
    if(\"\$ENV{KS2_PACKAGE_RELOCATABLE}\")
      set(_exec ks2)
    endif()
    string(REPLACE \"@KS2_EXEC@\" \"\${_exec}\" _entry \"\${_entry}\")
    set(_dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications\")
    file(MAKE_DIRECTORY \"\${_dest}\")
    file(WRITE \"\${_dest}/ks2.desktop\" \"\${_entry}\")
    message(STATUS \"Installing: \${_dest}/ks2.desktop\")
  " ${ARGN})
endfunction()
ks2_install_entry(Bin/ks2 COMPONENT player)
ks2_install_entry(games/ks2 COMPONENT system EXCLUDE_FROM_ALL)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/ks2.desktop.in)

# The icon: the hand-drawn 32-pixel one the window shows, the drawing it follows
# (packaging/ks2.svg) as the scalable one, and that drawing in the sizes a desktop asks
# for, drawn by librsvg's rsvg-convert where it is here.
install(FILES data/icon.png DESTINATION share/icons/hicolor/32x32/apps RENAME ks2.png COMPONENT desktop)
install(FILES packaging/ks2.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT desktop)
find_program(KS2_RSVG_CONVERT rsvg-convert)
if(KS2_RSVG_CONVERT)
  set(_ks2_icons)
  foreach(_size 48 64 128 256)
    set(_png ${PROJECT_BINARY_DIR}/packaging/icons/${_size}x${_size}/ks2.png)
    add_custom_command(OUTPUT ${_png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${_size}x${_size}
                       COMMAND ${KS2_RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png} ${PROJECT_SOURCE_DIR}/packaging/ks2.svg
                       DEPENDS ${PROJECT_SOURCE_DIR}/packaging/ks2.svg
                       COMMENT "Drawing the ${_size}-pixel icon")
    list(APPEND _ks2_icons ${_png})
    install(FILES ${_png} DESTINATION share/icons/hicolor/${_size}x${_size}/apps COMPONENT desktop)
  endforeach()
  add_custom_target(ks2_icons ALL DEPENDS ${_ks2_icons})
else()
  message(STATUS "rsvg-convert not found (librsvg2-bin): the icon is installed at 32 pixels and scalable only")
endif()

# The manual page, written by a small program from the very tables --help prints
# (client/environment.cpp), and compressed as man reads it where gzip is here.
add_executable(ks2-manual-page packaging/manual_page.cpp)
target_link_libraries(ks2-manual-page PRIVATE ks2_client)
ks2_target_options(ks2-manual-page)
set(_ks2_man ${PROJECT_BINARY_DIR}/packaging/ks2.6)
find_program(KS2_GZIP gzip)
if(KS2_GZIP)
  add_custom_command(OUTPUT ${_ks2_man}.gz
                     COMMAND ks2-manual-page ${_ks2_man}
                     COMMAND ${KS2_GZIP} -9nf ${_ks2_man}
                     DEPENDS ks2-manual-page
                     COMMENT "Writing the manual page ks2.6.gz")
  set(_ks2_man ${_ks2_man}.gz)
else()
  add_custom_command(OUTPUT ${_ks2_man} COMMAND ks2-manual-page ${_ks2_man} DEPENDS ks2-manual-page
                     COMMENT "Writing the manual page ks2.6")
endif()
add_custom_target(ks2_manual_page ALL DEPENDS ${_ks2_man})
install(FILES ${_ks2_man} DESTINATION share/man/man6 COMPONENT desktop)

file(STRINGS ${PROJECT_SOURCE_DIR}/proto/version.h _ks2_version_line REGEX "VERSION = \"")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)*" KS2_VERSION "${_ks2_version_line}")
set(KS2_MAINTAINER "ks2 maintainers <ks2-maintainers@example.org>")

# The .deb's copyright (Debian's machine-readable format) and changelog (Debian's format,
# compressed without a time stamp). The changelog's one entry is this version's, dated
# from SOURCE_DATE_EPOCH when the build is given one, so that a rebuild writes the same.
string(TIMESTAMP KS2_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
set(_ks2_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
if(KS2_GZIP)
  add_custom_command(OUTPUT ${_ks2_changelog}
                     COMMAND ${KS2_GZIP} -9nc ${PROJECT_BINARY_DIR}/packaging/changelog > ${_ks2_changelog}
                     DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
                     COMMENT "Compressing the package's changelog")
  add_custom_target(ks2_changelog ALL DEPENDS ${_ks2_changelog})
  install(FILES ${_ks2_changelog} DESTINATION share/doc/ks2 COMPONENT system EXCLUDE_FROM_ALL)
endif()
install(FILES packaging/copyright DESTINATION share/doc/ks2 COMPONENT system EXCLUDE_FROM_ALL)

# `cpack --config build/player/CPackConfig.cmake` (or `cpack --preset player`) writes a
# .tar.gz, a .deb and the .deb's debug symbols (a -dbgsym .ddeb) into the build folder
# (packaging/CPackOptions.cmake chooses each one's layout).
set(CPACK_PACKAGE_NAME ks2)
set(CPACK_PACKAGE_VERSION ${KS2_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrun II Thessil")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the online role-playing game Kestrun II Thessil")
set(CPACK_PACKAGE_DESCRIPTION "Kestrun II Thessil is a turn-based online role-playing game. This is its
desktop client: it connects to a game server and plays with the game's own
art packs, which the package does not carry.")
set(CPACK_PACKAGE_CONTACT "${KS2_MAINTAINER}")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The package's dependencies are read off the program's libraries where dpkg-dev is here.
find_program(KS2_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KS2_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_FILE_NAME ks2-${KS2_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/CPackOptions.cmake)
include(CPack)

# What a player's install and its packages take, and nothing else of the tree (no
# development server, load driver, development world or translators' tool): the player
# build preset builds this target alone, as the package test does.
add_custom_target(ks2_player)
add_dependencies(ks2_player ks2 ks2_manual_page)
foreach(_ks2_part ks2_icons ks2_changelog)
  if(TARGET ${_ks2_part})
    add_dependencies(ks2_player ${_ks2_part})
  endif()
endforeach()

# The install's own check: installs this build into a temporary prefix and runs what it
# laid out (tests/install/check.sh). `ctest -L install` runs it alone.
if(KS2_BUILD_TESTS)
  add_test(NAME Install.LaysOutWhatThePlayerBuildReads
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  set_tests_properties(Install.LaysOutWhatThePlayerBuildReads PROPERTIES LABELS install TIMEOUT 180)
  # The libraries' own preset builds them and nothing else (tests/install/libs.sh).
  add_test(NAME Install.TheLibraryPresetBuildsOnlyTheLibraries
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/libs.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(Install.TheLibraryPresetBuildsOnlyTheLibraries PROPERTIES LABELS install TIMEOUT 600)
  # The player's preset builds the program and what its install takes, nothing else
  # (tests/install/player.sh).
  add_test(NAME Install.ThePlayerPresetBuildsOnlyWhatThePlayerInstalls
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/player.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(Install.ThePlayerPresetBuildsOnlyWhatThePlayerInstalls PROPERTIES LABELS install TIMEOUT 600)
  # The packages a distribution takes: a player build beside this one (its folder with
  # "-package" after it, on this build's compiler and flags), packaged and checked
  # (tests/install/package.sh). Its first run compiles what the compiler cache lacks.
  add_test(NAME Install.PackagesLayTheProgramOutAsADistributionDoes
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/package.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  set_tests_properties(Install.PackagesLayTheProgramOutAsADistributionDoes PROPERTIES LABELS install TIMEOUT 2400)
endif()

# The libraries as the CMake package KS2 (KS2_INSTALL_LIBS=ON): static archives under lib/,
# their headers under include/ks2/ in the tree's own folders ("server/loop.h"), and the
# package's files under lib/cmake/KS2. A server project writes find_package(KS2 CONFIG)
# and links KS2::server or KS2::rules (examples/server-consumer). The build keeps its thin
# archives (they only name the objects); the install writes archives that hold them. They
# are the component `libraries`, which installs no program: `cmake --install BUILD
# --component libraries` lays out the package alone (a whole install also has the player's).
if(KS2_INSTALL_LIBS)
  include(GNUInstallDirs)
  include(CMakePackageConfigHelpers)
  set(_ks2_libs ks2_core ks2_proto ks2_rules ks2_server)
  set(_ks2_include ${CMAKE_INSTALL_INCLUDEDIR}/ks2)
  # The tree's root is the include folder of the build; the install's is include/ks2.
  set_property(TARGET ks2_core PROPERTY INTERFACE_INCLUDE_DIRECTORIES
               $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:${_ks2_include}>)
  foreach(_lib IN LISTS _ks2_libs)
    string(REPLACE "ks2_" "" _short ${_lib})
    set_property(TARGET ${_lib} PROPERTY EXPORT_NAME ${_short})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${_short}/ DESTINATION ${_ks2_include}/${_short}
            COMPONENT libraries FILES_MATCHING PATTERN "*.h" PATTERN "*.def")
  endforeach()
  # The build's compile options reach the libraries privately; a static library still
  # names them among what its users link, so they travel too (their warnings do not), and
  # so do the precompiled headers' shared flags where the build takes them (cmake/Pch.cmake).
  set(_ks2_private_options ks2_options)
  if(TARGET ks2_pch_flags)
    list(APPEND _ks2_private_options ks2_pch_flags)
  endif()
  install(TARGETS ${_ks2_libs} ${_ks2_private_options} EXPORT KS2Targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries)
  foreach(_lib IN LISTS _ks2_libs)
    install(CODE "
      set(_archive \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${_lib}>\")
      file(REMOVE \"\${_archive}\")
      execute_process(COMMAND \"${CMAKE_AR}\" qcs \"\${_archive}\" $<TARGET_OBJECTS:${_lib}>
                      WORKING_DIRECTORY \"${PROJECT_BINARY_DIR}\" RESULT_VARIABLE _status)
      if(NOT _status EQUAL 0)
        message(FATAL_ERROR \"cannot write the archive \${_archive} (${CMAKE_AR}: \${_status})\")
      endif()
    " COMPONENT libraries)
  endforeach()
  install(EXPORT KS2Targets NAMESPACE KS2:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KS2 COMPONENT libraries)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/KS2Config.cmake.in
                                ${PROJECT_BINARY_DIR}/packaging/KS2Config.cmake
                                INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KS2)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/KS2ConfigVersion.cmake
                                   VERSION ${KS2_VERSION} COMPATIBILITY ExactVersion)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/KS2Config.cmake
                ${PROJECT_BINARY_DIR}/packaging/KS2ConfigVersion.cmake
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KS2 COMPONENT libraries)
endif()
