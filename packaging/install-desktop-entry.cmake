# Installs the desktop entry with Exec= naming the program where this install puts it. Run by
# cmake --install (and so by cpack) with VARNOK_DESKTOP_ENTRY, VARNOK_DESKTOP_STAGING,
# VARNOK_PROGRAM and VARNOK_DESKTOP_DESTINATION set.

# The desktop entry rules: a path with a space or a reserved character is quoted, and inside
# the quotes ", `, $ and \ take a backslash; every backslash is then doubled once more.
set(program "${VARNOK_PROGRAM}")
if(program MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
  set(program "\"${program}\"")
  string(REPLACE "\\" "\\\\" program "${program}")
endif()

file(READ "${VARNOK_DESKTOP_ENTRY}" entry)
string(REPLACE "\nExec=varnok\n" "\nExec=${program}\n" configured "${entry}")
if(configured STREQUAL entry)
  message(FATAL_ERROR "${VARNOK_DESKTOP_ENTRY} has no line Exec=varnok")
endif()
get_filename_component(name "${VARNOK_DESKTOP_ENTRY}" NAME)
file(WRITE "${VARNOK_DESKTOP_STAGING}/${name}" "${configured}")
file(INSTALL DESTINATION "${VARNOK_DESKTOP_DESTINATION}" TYPE FILE
     FILES "${VARNOK_DESKTOP_STAGING}/${name}")
