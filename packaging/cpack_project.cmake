# cpack_project.cmake: read by cpack before it packages. The Debian packages
# put the library in the multiarch folder (lib/x86_64-linux-gnu), which
# GNUInstallDirs chooses only when the build is configured for /usr; a
# build for /usr/local would package /usr/lib instead, so it is refused.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_ORDPACK_LIBRARY_ARCHITECTURE
   AND NOT CPACK_ORDPACK_LIBDIR STREQUAL "lib/${CPACK_ORDPACK_LIBRARY_ARCHITECTURE}")
  message(FATAL_ERROR
    "the Debian packages need the multiarch library folder: configure the build with "
    "-DCMAKE_INSTALL_PREFIX=/usr (this build installs the library to ${CPACK_ORDPACK_LIBDIR})")
endif()
