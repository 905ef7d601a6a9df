# Read by cpack before each package it makes (CPACK_PROJECT_CONFIG_FILE).
#
# The .deb installs under /usr in Debian's layout: the components `system` (the program in
# /usr/lib/ks2, /usr/games/ks2 leading to it, its data in /usr/share/ks2, the copyright
# and the changelog) and `desktop` (the icons and the manual page), as one package. Its
# program is stripped, its debug symbols going to a package of their own
# (ks2-dbgsym_<version>_<arch>.ddeb, found by the program's build id).
#
# The .tar.gz holds one folder that a player unpacks where they like, its paths relative to
# it: unpacked into ~/.local (tar --strip-components=1 -C ~/.local), bin/ks2 is on the PATH
# and the desktop finds the entry, the icon and the manual page. Its entry then starts the
# program by name, since where it will lie is not known when the archive is made. Its
# program is stripped too.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
  set(CPACK_STRIP_FILES ON)
  set(ENV{KS2_PACKAGE_RELOCATABLE} 1)
else()
  unset(ENV{KS2_PACKAGE_RELOCATABLE})
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL desktop system)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
endif()
