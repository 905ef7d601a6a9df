# Read by cpack before each package it makes (CPACK_PROJECT_CONFIG_FILE).
#
# The .deb installs under /usr. The .tar.gz holds one folder that a player unpacks where
# they like, its paths relative to it: unpacked into ~/.local (tar --strip-components=1
# -C ~/.local), bin/ks2 is on the PATH and the desktop finds the entry, the icon and the
# manual page. Its entry then starts the program by name, since where it will lie is not
# known when the archive is made.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
  set(ENV{KS2_PACKAGE_RELOCATABLE} 1)
else()
  unset(ENV{KS2_PACKAGE_RELOCATABLE})
endif()
