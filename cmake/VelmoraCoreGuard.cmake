# The core library must stay headless: a Qt Widgets include anywhere in it fails the build.
# Linking alone can't enforce that (the Widgets headers are reachable through the Qt include root),
# so every core source is checked against the names of the installed QtWidgets headers.
get_target_property(_qt_widgets_includes Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
foreach(_dir IN LISTS _qt_widgets_includes)
    if(_dir MATCHES "QtWidgets$")
        set(VELMORA_QT_WIDGETS_INCLUDE_DIR "${_dir}")
    endif()
endforeach()

function(velmora_guard_headless target)
    set(_sources ${ARGN})
    set(_stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_headless.stamp")
    add_custom_command(
        OUTPUT "${_stamp}"
        COMMAND ${CMAKE_COMMAND} -DWIDGETS_DIR=${VELMORA_QT_WIDGETS_INCLUDE_DIR}
                "-DFILES=${_sources}" -DSTAMP=${_stamp}
                -P "${PROJECT_SOURCE_DIR}/cmake/CheckHeadless.cmake"
        DEPENDS ${_sources} "${PROJECT_SOURCE_DIR}/cmake/CheckHeadless.cmake"
        COMMENT "Checking that ${target} includes no Qt Widgets header"
        VERBATIM)
    add_custom_target(${target}_headless DEPENDS "${_stamp}")
    add_dependencies(${target} ${target}_headless)
endfunction()
