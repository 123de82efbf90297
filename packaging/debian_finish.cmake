# debian_finish.cmake: run by cpack after it has built the Debian packages
# (CPACK_POST_BUILD_SCRIPTS), to do what CPack's DEB generator cannot:
# - add each package's Multi-Arch field (CPACK_ORDPACK_MULTIARCH, a list of
#   package=value);
# - take out the maintainer scripts of the packages in
#   CPACK_ORDPACK_NO_SCRIPTS: CPack writes a postinst and a postrm calling
#   ldconfig into any package with a shared library under /usr/lib, where
#   Debian has the package's ldconfig trigger do it.
# Each package is unpacked with dpkg-deb -R, changed and built again, owned
# by root whoever runs cpack. If anything fails, no package is left, so
# that none without these changes is taken for a finished one.
find_program(_dpkg_deb dpkg-deb REQUIRED)

function(_finish_failed message)
  file(REMOVE ${CPACK_PACKAGE_FILES})
  message(FATAL_ERROR "debian_finish.cmake: ${message}; the packages are removed")
endfunction()

# _finish_run COMMAND...: runs the command; a failure is the packages' end.
function(_finish_run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE _status OUTPUT_QUIET)
  if(NOT _status EQUAL 0)
    list(JOIN ARGV " " _command)
    _finish_failed("${_command}: ${_status}")
  endif()
endfunction()

set(_work ${CPACK_TOPLEVEL_DIRECTORY}/finish)
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND ${_dpkg_deb} --field ${_deb} Package
                  OUTPUT_VARIABLE _package OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(_multiarch)
  foreach(_entry IN LISTS CPACK_ORDPACK_MULTIARCH)
    if(_entry MATCHES "^${_package}=(.+)$")
      set(_multiarch ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT _multiarch)
    _finish_failed("no Multi-Arch value for the package '${_package}' of ${_deb}")
  endif()

  set(_root ${_work}/${_package})
  file(REMOVE_RECURSE ${_root})
  file(MAKE_DIRECTORY ${_work})
  _finish_run(${_dpkg_deb} --raw-extract ${_deb} ${_root})
  file(READ ${_root}/DEBIAN/control _control)
  if(_control MATCHES "(^|\n)Multi-Arch:")
    _finish_failed("${_package} has a Multi-Arch field already")
  endif()
  string(STRIP "${_control}" _control)
  file(WRITE ${_root}/DEBIAN/control "${_control}\nMulti-Arch: ${_multiarch}\n")
  if(_package IN_LIST CPACK_ORDPACK_NO_SCRIPTS)
    file(REMOVE ${_root}/DEBIAN/postinst ${_root}/DEBIAN/postrm)
  endif()
  _finish_run(${_dpkg_deb} --root-owner-group --build ${_root} ${_deb})
  file(REMOVE_RECURSE ${_root})
  message(STATUS "${_package}: Multi-Arch: ${_multiarch}")
endforeach()
