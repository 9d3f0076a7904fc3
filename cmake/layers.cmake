# The layers, declared once. For each library: its folder, and what it may include: other layers
# (and what those may include in turn) and Qt's modules, by their header folders. The build links
# each library from this (varnok_link_layer), cmake/check-includes.cmake holds every #include
# under src/ to it, and the test layers_docs holds the layers table of docs/design.md to it.
set(varnok_layers values history game window testsupport)

set(varnok_layer_values_folder src/values)
set(varnok_layer_values_uses QtCore)

set(varnok_layer_history_folder src/history)
set(varnok_layer_history_uses QtCore)

set(varnok_layer_game_folder src/game)
set(varnok_layer_game_uses values history QtCore)

set(varnok_layer_window_folder src/window)
set(varnok_layer_window_uses game QtWidgets QtDBus)

# Linked by the tests and bench/ only.
set(varnok_layer_testsupport_folder tests/support)
set(varnok_layer_testsupport_uses window QtTest)

# Links varnok_<layer> to what it may use: varnok_<layer> for a layer, Qt6::<module> for Qt's.
function(varnok_link_layer layer)
  set(links)
  foreach(use IN LISTS varnok_layer_${layer}_uses)
    if(use MATCHES "^Qt(.+)$")
      list(APPEND links Qt6::${CMAKE_MATCH_1})
    else()
      list(APPEND links varnok_${use})
    endif()
  endforeach()
  target_link_libraries(varnok_${layer} PUBLIC ${links})
endfunction()
