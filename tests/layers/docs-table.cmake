# cmake -DSOURCE=<top> [-DDOCS=<design.md>] -P docs-table.cmake
#
# Holds the layers table of docs/design.md to the layers the build declares (cmake/layers.cmake):
# the same libraries, each in the same folder, each allowed the same includes (in any order).
# The table is for the reader; the build never reads it.

cmake_minimum_required(VERSION 3.25)

include("${SOURCE}/cmake/layers.cmake")
if(NOT DOCS)
  set(DOCS "${SOURCE}/docs/design.md")
endif()

file(READ "${DOCS}" design)
# A list would split at the table's semicolons.
string(REPLACE ";" "," design "${design}")
string(REGEX MATCHALL "\n\\| `varnok_[a-z]+` \\|[^\n]*" rows "${design}")
set(documented)
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^\n\\| `varnok_([a-z]+)` \\| `([^`]*)` \\|.*\\| ([^|]*) \\|$")
    message(FATAL_ERROR "${DOCS}: a layers row not as \
| `varnok_<layer>` | `<folder>` | holds | may include |:${row}")
  endif()
  set(layer ${CMAKE_MATCH_1})
  list(APPEND documented ${layer})
  set(folder_${layer} "${CMAKE_MATCH_2}")
  string(REPLACE "," ";" uses "${CMAKE_MATCH_3}")
  set(uses_${layer})
  foreach(use IN LISTS uses)
    string(STRIP "${use}" use)
    list(APPEND uses_${layer} "${use}")
  endforeach()
endforeach()
if(NOT documented)
  message(FATAL_ERROR "docs/design.md: no layers table found")
endif()

set(faults)
foreach(layer IN LISTS varnok_layers)
  if(NOT layer IN_LIST documented)
    list(APPEND faults "varnok_${layer} is declared but not in the table")
    continue()
  endif()
  if(NOT folder_${layer} STREQUAL varnok_layer_${layer}_folder)
    list(APPEND faults "varnok_${layer} is in ${folder_${layer}} in the table, \
${varnok_layer_${layer}_folder} in cmake/layers.cmake")
  endif()
  set(declared ${varnok_layer_${layer}_uses})
  set(table ${uses_${layer}})
  list(SORT declared)
  list(SORT table)
  if(NOT declared STREQUAL table)
    list(JOIN uses_${layer} ", " said)
    list(JOIN varnok_layer_${layer}_uses ", " meant)
    list(APPEND faults "varnok_${layer} may include \"${said}\" in the table, \
\"${meant}\" in cmake/layers.cmake")
  endif()
endforeach()
foreach(layer IN LISTS documented)
  if(NOT layer IN_LIST varnok_layers)
    list(APPEND faults "varnok_${layer} is in the table but not declared")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "the layers table of ${DOCS} against cmake/layers.cmake:\n  ${text}")
endif()
message(STATUS "the layers table agrees with cmake/layers.cmake")
