# Writes the explorer page with the module inline: the page's line
# <script src="ordpack.js"></script> becomes the module itself, so the one
# file needs nothing beside it. Run as cmake -DMODULE= -DPAGE= -DOUTPUT= -P.
file(READ ${MODULE} _module)
file(READ ${PAGE} _page)
# Inside a script element only "</script" ends it; the module never needs
# the sequence, and escaping keeps it harmless if a string ever holds it.
string(REPLACE "</script" "<\\/script" _module "${_module}")
set(_tag "<script src=\"ordpack.js\"></script>")
string(FIND "${_page}" "${_tag}" _at)
if(_at LESS 0)
  message(FATAL_ERROR "${PAGE} has no line ${_tag}")
endif()
string(REPLACE "${_tag}" "<script>\n${_module}\n</script>" _page "${_page}")
file(WRITE ${OUTPUT} "${_page}")
