# Writes the explorer page with its scripts inline: the page's lines
# <script src="ordpack.js"></script> and <script src="explorer.js"></script>
# become the module and the explorer's script themselves, so the one file
# needs nothing beside it. Run as cmake -DMODULE= -DSCRIPT= -DPAGE= -DOUTPUT= -P.
file(READ ${PAGE} _page)
foreach(_pair "ordpack.js|${MODULE}" "explorer.js|${SCRIPT}")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _file)
  file(READ ${_file} _script)
  # Inside a script element only "</script" ends it; neither script needs
  # the sequence, and escaping keeps it harmless if a string ever holds it.
  string(REPLACE "</script" "<\\/script" _script "${_script}")
  set(_tag "<script src=\"${_name}\"></script>")
  string(FIND "${_page}" "${_tag}" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "${PAGE} has no line ${_tag}")
  endif()
  string(REPLACE "${_tag}" "<script>\n${_script}\n</script>" _page "${_page}")
endforeach()
file(WRITE ${OUTPUT} "${_page}")
