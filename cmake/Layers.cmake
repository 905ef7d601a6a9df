# Which library owns which part of the tree, in one table. The link line of each library
# (its CMakeLists.txt) is the list of libraries it may use; tests/layers checks that no
# file includes a header of a library it does not link.
#
# A part is a folder ("client/net/"), a module (a path without its extension,
# "client/headless/main": its .h and its .cpp) or one file ("client/shell/services.h"). A file belongs to
# the library whose part names it most closely: the file itself, then its module, then the
# deepest folder that holds it.
set(KS2_LAYERS "")
macro(ks2_layer name)
  list(APPEND KS2_LAYERS ${name})
  set(KS2_LAYER_PARTS_${name} ${ARGN})
endmacro()

ks2_layer(ks2_core            core/)
# The QK frame codec and the one table of the protocol's messages.
ks2_layer(ks2_proto           proto/)
ks2_layer(ks2_rules           rules/)
ks2_layer(ks2_server          server/)
# The server's host: the TLS listener and poller, the certificates, the conversation
# threads and every limit of a connection; the one server-side library with sockets.
ks2_layer(ks2_host            server/host/)
# Per-user folders, the OS stand-ins, the settings file, the version and the crash log.
ks2_layer(ks2_client_platform client/platform/)
ks2_layer(ks2_client_gfx      client/gfx/)
ks2_layer(ks2_client_net      client/net/)
ks2_layer(ks2_client_assets   client/assets/)
ks2_layer(ks2_client_i18n     client/i18n/)
# The shell: the App, the loop's events and clock, transitions, screenshots, the service
# interfaces the shell drives and the screen base every screen derives from.
ks2_layer(ks2_client_shell    client/shell/)
# The window framework and the windows; the NPC talk box is a window, and the ticker draws
# its markup, so the dialog module is one of them.
ks2_layer(ks2_client_ui       client/ui/)
ks2_layer(ks2_client_world    client/world/)
# The battle module: its constants and tables, the per-sheet speed and sound tables.
ks2_layer(ks2_client_battle   client/world/battle/)
ks2_layer(ks2_client_screens  client/screens/)
# The top: start-up, the command line and the modules behind each service.
ks2_layer(ks2_client          client/)
# The headless player: the client's session driven with no window, and its program, whose
# main is owned apart so that the library holds none.
ks2_layer(ks2_client_headless client/headless/)
ks2_layer(ks2-headless        client/headless/main)
# The writers of the game's file formats, and the development world built with them.
ks2_layer(ks2_devkit_formats  tools/devkit/ani_writer tools/devkit/cursor_writer
                              tools/devkit/map_writer tools/devkit/media_maker
                              tools/devkit/vexa_writer tools/devkit/battle_sheet_writer)
# Those that write through the client's own pack and surface code.
ks2_layer(ks2_devkit_packs    tools/devkit/pack_writer tools/devkit/jpeg_maker)
ks2_layer(ks2_devkit          tools/devkit/)
# The development server: the development world served over QK on this machine.
ks2_layer(ks2_devserver       tools/devserver/)
# The load driver: players over TLS from other addresses, against the development server's
# program, which it starts and reads from outside.
ks2_layer(loaddriver         tools/loaddriver/)

# The character store's folders, and which of its other folders each may include. The
# store's own (the document, its journal and the state folder) is the ground the others
# stand on: its headers include none of them, and only the few of its sources that settle
# a crossing or read a whole character reach into them. A file of the character store
# sits in one of these folders, none at its top.
set(KS2_FOLDER_ROOT server/accounts/)
set(KS2_FOLDER_RULES
  "server/accounts/store/: character bag prizes money pets"
  "server/accounts/store/*.h:"
  "server/accounts/character/: store bag money quests pets"
  "server/accounts/bag/: store character prizes money pets"
  "server/accounts/prizes/: store character bag money quests pets"
  "server/accounts/money/: store character bag pets"
  "server/accounts/quests/: store character bag prizes money pets crafting"
  "server/accounts/pets/: store character bag"
  "server/accounts/crafting/: store character bag prizes")

# The library that owns `path` (relative to the tree's top), or "" when none does.
function(ks2_owner path out)
  string(REGEX REPLACE "\\.[^./]*$" "" stem "${path}")
  set(best "")
  set(best_score 0)
  foreach(layer IN LISTS KS2_LAYERS)
    foreach(part IN LISTS KS2_LAYER_PARTS_${layer})
      set(score 0)
      if(part STREQUAL path)
        set(score 3000)
      elseif(part STREQUAL stem)
        set(score 2000)
      elseif(part MATCHES "/$")
        string(LENGTH "${part}" len)
        string(SUBSTRING "${path}" 0 ${len} head)
        if(head STREQUAL part)
          math(EXPR score "1000 + ${len}")
        endif()
      endif()
      if(score GREATER best_score)
        set(best_score ${score})
        set(best ${layer})
      endif()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Sorts every source and header of the libraries' folders to its owner, once.
function(ks2_assign_layers)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}"
       "${PROJECT_SOURCE_DIR}/core/*.cpp" "${PROJECT_SOURCE_DIR}/core/*.h"
       "${PROJECT_SOURCE_DIR}/proto/*.cpp" "${PROJECT_SOURCE_DIR}/proto/*.h"
       "${PROJECT_SOURCE_DIR}/rules/*.cpp" "${PROJECT_SOURCE_DIR}/rules/*.h"
       "${PROJECT_SOURCE_DIR}/server/*.cpp" "${PROJECT_SOURCE_DIR}/server/*.h"
       "${PROJECT_SOURCE_DIR}/client/*.cpp" "${PROJECT_SOURCE_DIR}/client/*.h"
       "${PROJECT_SOURCE_DIR}/tools/devkit/*.cpp" "${PROJECT_SOURCE_DIR}/tools/devkit/*.h"
       "${PROJECT_SOURCE_DIR}/tools/devserver/*.cpp" "${PROJECT_SOURCE_DIR}/tools/devserver/*.h"
       "${PROJECT_SOURCE_DIR}/tools/loaddriver/*.cpp" "${PROJECT_SOURCE_DIR}/tools/loaddriver/*.h")
  list(SORT files)
  set(manifest "")
  foreach(layer IN LISTS KS2_LAYERS)
    set(sources_${layer} "")
  endforeach()
  foreach(f IN LISTS files)
    ks2_owner("${f}" owner)
    if(owner STREQUAL "")
      message(FATAL_ERROR "no library owns ${f}: add its folder to cmake/Layers.cmake")
    endif()
    string(APPEND manifest "${owner} ${f}\n")
    if(f MATCHES "\\.cpp$")
      list(APPEND sources_${owner} "${PROJECT_SOURCE_DIR}/${f}")
    endif()
  endforeach()
  foreach(layer IN LISTS KS2_LAYERS)
    set_property(GLOBAL PROPERTY KS2_SOURCES_${layer} "${sources_${layer}}")
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/layers/files.txt" "${manifest}")
  list(JOIN KS2_FOLDER_RULES "\n" rules)
  file(WRITE "${PROJECT_BINARY_DIR}/layers/folders.txt" "root: ${KS2_FOLDER_ROOT}\n${rules}\n")
endfunction()

# The .cpp files `layer` owns.
function(ks2_layer_sources layer out)
  get_property(srcs GLOBAL PROPERTY KS2_SOURCES_${layer})
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# A static library of the owned sources, linked PUBLIC against `deps` (its allowed
# dependencies) and PRIVATE against the tree's options.
function(ks2_library layer)
  cmake_parse_arguments(arg "" "" "DEPS;PRIVATE" ${ARGN})
  ks2_layer_sources(${layer} srcs)
  if(NOT srcs)
    message(FATAL_ERROR "${layer} owns no source")
  endif()
  add_library(${layer} STATIC ${srcs})
  target_link_libraries(${layer} PUBLIC ${arg_DEPS} PRIVATE ks2_options ${arg_PRIVATE})
  ks2_use_pch(${layer})
endfunction()

# Writes each library's allowed dependencies (its direct ks2 link libraries) beside the
# file list, for the include check.
function(ks2_write_layer_deps)
  set(text "")
  foreach(layer IN LISTS KS2_LAYERS)
    if(NOT TARGET ${layer})
      continue()
    endif()
    get_target_property(libs ${layer} LINK_LIBRARIES)
    set(deps "")
    foreach(lib IN LISTS libs)
      if(lib IN_LIST KS2_LAYERS)
        list(APPEND deps ${lib})
      endif()
    endforeach()
    list(JOIN deps " " deps)
    string(APPEND text "${layer}: ${deps}\n")
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/layers/deps.txt" "${text}")
endfunction()
