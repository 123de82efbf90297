# ordpack_source_list(VAR FILE): the sources that a library's sources.txt
# names, one a line relative to its folder, so that python/setup.py reads
# the same lists the CMake build does. A line "x86_64: NAME" names a file
# built only when the compiler targets x86-64 (ORDPACK_TARGET_X86_64).
# Blank lines and everything from # on are ignored.
function(ordpack_source_list var file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} _lines)
  set(_sources)
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "#.*" "" _line "${_line}")
    string(STRIP "${_line}" _line)
    if(_line MATCHES "^x86_64:[ ]*(.+)$")
      if(ORDPACK_TARGET_X86_64)
        list(APPEND _sources ${CMAKE_MATCH_1})
      endif()
    elseif(_line MATCHES ":")
      message(FATAL_ERROR "${file}: unknown condition in '${_line}'")
    elseif(NOT _line STREQUAL "")
      list(APPEND _sources ${_line})
    endif()
  endforeach()
  set(${var} ${_sources} PARENT_SCOPE)
endfunction()
