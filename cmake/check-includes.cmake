# cmake -DSOURCE=<top> -DSTAMP=<file> -P check-includes.cmake
#
# Checks every #include under src/ against the layers declared in cmake/layers.cmake, and fails
# on the first wrong one. The compiler already refuses a library's include of a layer it does not
# link (each is given only its own and its dependencies' include roots); this also catches what
# it cannot see:
# - a path that climbs out of its folder ("../") or names no folder at all;
# - a Qt module a layer may not use (QtCore-only layers including QtGui or QtWidgets);
# - inside src/window, a room that includes the window that uses it: only form1.cpp and
#   main.cpp include window/form1.h.

cmake_minimum_required(VERSION 3.25)

include("${SOURCE}/cmake/layers.cmake")

# The layers under src/, by the folder their headers are named from.
set(layers)
foreach(layer IN LISTS varnok_layers)
  if(varnok_layer_${layer}_folder MATCHES "^src/([a-z]+)$")
    list(APPEND layers ${CMAKE_MATCH_1})
    set(layer_${CMAKE_MATCH_1} ${layer})
  endif()
endforeach()
if(NOT layers)
  message(FATAL_ERROR "cmake/layers.cmake: no layer under src/")
endif()

# What a layer may include: itself, the layers it uses and what those use; Qt's modules named
# along the way, with QtCore, and QtGui under QtWidgets.
foreach(folder IN LISTS layers)
  set(open ${layer_${folder}})
  set(seen)
  set(qt QtCore)
  while(open)
    list(POP_FRONT open next)
    if(next MATCHES "^Qt")
      list(APPEND qt ${next})
      if(next STREQUAL "QtWidgets")
        list(APPEND qt QtGui)
      endif()
      continue()
    endif()
    if(next IN_LIST seen OR NOT DEFINED varnok_layer_${next}_folder)
      continue()
    endif()
    list(APPEND seen ${next})
    list(APPEND open ${varnok_layer_${next}_uses})
  endwhile()
  set(allowed_${folder})
  foreach(layer IN LISTS seen)
    get_filename_component(name "${varnok_layer_${layer}_folder}" NAME)
    list(APPEND allowed_${folder} ${name})
  endforeach()
  list(REMOVE_DUPLICATES qt)
  set(qt_${folder} ${qt})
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
      if(NOT layer IN_LIST layers)
        list(APPEND faults "${where}: src/${layer} is no layer of cmake/layers.cmake")
      elseif(NOT included IN_LIST allowed_${layer})
        list(JOIN allowed_${layer} ", " names)
        list(APPEND faults "${where}: ${layer} may include only ${names}")
      elseif(path STREQUAL "window/form1.h" AND NOT source MATCHES "^window/form1\\.")
        list(APPEND faults "${where}: a room of the window may not include the window")
      endif()
    elseif(target MATCHES "^<(Qt[A-Za-z]+)/" AND layer IN_LIST layers)
      if(NOT CMAKE_MATCH_1 IN_LIST qt_${layer})
        list(JOIN qt_${layer} ", " modules)
        list(APPEND faults "${where}: ${layer} may use ${modules} only")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the layers of cmake/layers.cmake:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
