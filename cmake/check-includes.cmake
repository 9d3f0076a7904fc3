# cmake -DSOURCE=<top> -DSTAMP=<file> -P check-includes.cmake
#
# Checks every #include under src/ against the layers table of docs/design.md, and fails on the
# first wrong one. The compiler already refuses a library's include of a layer it does not link
# (each is given only its own and its dependencies' include roots); this also catches what it
# cannot see:
# - a path that climbs out of its folder ("../") or names no folder at all;
# - a Qt module a layer may not use (QtCore-only layers including QtGui or QtWidgets);
# - inside src/window, a room that includes the window that uses it: only form1.cpp and
#   main.cpp include window/form1.h.

cmake_minimum_required(VERSION 3.25)

file(READ "${SOURCE}/docs/design.md" design)
# A list would split at the table's semicolons.
string(REPLACE ";" "," design "${design}")
string(REGEX MATCHALL "\n\\| `varnok_[a-z]+` \\| `src/[a-z]+` \\|[^\n]*" rows "${design}")
set(layers)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\n\\| `varnok_[a-z]+` \\| `src/([a-z]+)` \\|.*\\| ([^|]*) \\|$" "\\1;\\2"
         parsed "${row}")
  list(GET parsed 0 layer)
  list(GET parsed 1 uses)
  list(APPEND layers ${layer})
  set(widgets_${layer} OFF)
  if(uses MATCHES "Qt Widgets")
    set(widgets_${layer} ON)
  endif()
  # "values, history, QtCore": the layers named, Qt's modules aside.
  string(REPLACE "," ";" named "${uses}")
  set(uses_${layer})
  foreach(name IN LISTS named)
    string(STRIP "${name}" name)
    if(name MATCHES "^[a-z]+$")
      list(APPEND uses_${layer} ${name})
    endif()
  endforeach()
endforeach()
if(NOT layers)
  message(FATAL_ERROR "docs/design.md: no layers table found")
endif()

# What a layer may include: itself, and what it uses, and what those use.
foreach(layer IN LISTS layers)
  set(open ${layer})
  set(seen)
  while(open)
    list(POP_FRONT open next)
    if(next IN_LIST seen OR NOT next IN_LIST layers)
      continue()
    endif()
    list(APPEND seen ${next})
    list(APPEND open ${uses_${next}})
  endwhile()
  set(allowed_${layer} ${seen})
endforeach()

set(faults)
file(GLOB_RECURSE sources RELATIVE "${SOURCE}/src" "${SOURCE}/src/*.h" "${SOURCE}/src/*.cpp")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[a-z]+/" folder "${source}")
  string(REPLACE "/" "" layer "${folder}")
  file(STRINGS "${SOURCE}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" target "${line}")
    set(where "src/${source}: ${target}")
    if(target MATCHES "^\"([^\"]*)\"")
      set(path "${CMAKE_MATCH_1}")
      if(path MATCHES "\\.\\./" OR NOT path MATCHES "^[a-z]+/")
        list(APPEND faults "${where}: name the header from src/, as <layer>/<file>")
        continue()
      endif()
      string(REGEX MATCH "^[a-z]+" included "${path}")
      if(NOT layer)
        # src/main.cpp: the program, above every layer.
        continue()
      endif()
      if(NOT included IN_LIST allowed_${layer})
        list(APPEND faults "${where}: ${layer} may include only ${allowed_${layer}}")
      elseif(path STREQUAL "window/form1.h" AND NOT source MATCHES "^window/form1\\.")
        list(APPEND faults "${where}: a room of the window may not include the window")
      endif()
    elseif(target MATCHES "^<(Qt[A-Za-z]+)/" AND layer AND NOT widgets_${layer})
      if(NOT CMAKE_MATCH_1 STREQUAL "QtCore")
        list(APPEND faults "${where}: ${layer} may use QtCore only")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the layers of docs/design.md:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
