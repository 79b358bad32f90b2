# What `cmake --install` puts on a Linux system, in the places the desktop looks for them:
#   bin/zolvira                                         the program (its pages are built into it)
#   share/applications/it.zolvira.Zolvira.desktop       the launcher
#   share/metainfo/it.zolvira.Zolvira.metainfo.xml      the software centre's entry
#   share/icons/hicolor/scalable/apps/it.zolvira.Zolvira.svg and 48/128/256 PNGs of it
# The icon is Ruspo's head (the sidebar's picture) on a rounded tile, made from that one drawing so
# the two never drift apart; the PNGs are rendered at build time with rsvg-convert (librsvg2-bin).
# Then the .deb package (cmake/Package.cmake).
include_guard(GLOBAL)
include(GNUInstallDirs)

set(ZOLVIRA_APP_ID "it.zolvira.Zolvira")
set(ZOLVIRA_DATA_DIR "${CMAKE_CURRENT_LIST_DIR}/../data")
cmake_path(NORMAL_PATH ZOLVIRA_DATA_DIR)
set(ZOLVIRA_ICON_HEAD "${CMAKE_CURRENT_LIST_DIR}/../web/img/ruspo/ruspo-head.svg")
cmake_path(NORMAL_PATH ZOLVIRA_ICON_HEAD)
set(ZOLVIRA_ICON_DIR "${CMAKE_CURRENT_BINARY_DIR}/icons")
set(ZOLVIRA_ICON_SIZES 48 128 256)

install(TARGETS zolvira RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${ZOLVIRA_DATA_DIR}/${ZOLVIRA_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${ZOLVIRA_DATA_DIR}/${ZOLVIRA_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The scalable icon: the head's drawing nested, with its own view box, inside the tile.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${ZOLVIRA_ICON_HEAD}" "${ZOLVIRA_DATA_DIR}/it.zolvira.Zolvira.svg.in")
file(READ "${ZOLVIRA_ICON_HEAD}" zolvira_head)
if(NOT zolvira_head MATCHES "^[ \t\r\n]*<svg[^>]*viewBox=\"([^\"]+)\"[^>]*>(.*)</svg>[ \t\r\n]*$")
  message(FATAL_ERROR "${ZOLVIRA_ICON_HEAD}: expected one <svg> element with a viewBox")
endif()
set(ZOLVIRA_HEAD_VIEWBOX "${CMAKE_MATCH_1}")
set(ZOLVIRA_HEAD_DRAWING "${CMAKE_MATCH_2}")
if(ZOLVIRA_HEAD_DRAWING MATCHES "id=\"")
  # The drawing shares the icon's document: its ids could clash with the tile's clip path.
  message(FATAL_ERROR "${ZOLVIRA_ICON_HEAD}: the icon expects a drawing without ids")
endif()
configure_file("${ZOLVIRA_DATA_DIR}/it.zolvira.Zolvira.svg.in" "${ZOLVIRA_ICON_DIR}/scalable/${ZOLVIRA_APP_ID}.svg" @ONLY)
install(FILES "${ZOLVIRA_ICON_DIR}/scalable/${ZOLVIRA_APP_ID}.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# The fixed sizes, for the docks and menus that do not draw SVG.
find_program(ZOLVIRA_RSVG_CONVERT rsvg-convert)
if(ZOLVIRA_RSVG_CONVERT)
  set(zolvira_pngs)
  foreach(size IN LISTS ZOLVIRA_ICON_SIZES)
    set(png "${ZOLVIRA_ICON_DIR}/${size}x${size}/${ZOLVIRA_APP_ID}.png")
    add_custom_command(
      OUTPUT "${png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${ZOLVIRA_ICON_DIR}/${size}x${size}"
      COMMAND "${ZOLVIRA_RSVG_CONVERT}" --width=${size} --height=${size} --format=png
              --output "${png}" "${ZOLVIRA_ICON_DIR}/scalable/${ZOLVIRA_APP_ID}.svg"
      DEPENDS "${ZOLVIRA_ICON_DIR}/scalable/${ZOLVIRA_APP_ID}.svg"
      COMMENT "Rendering the ${size}x${size} icon"
      VERBATIM)
    list(APPEND zolvira_pngs "${png}")
    install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  endforeach()
  add_custom_target(zolvira_icons ALL DEPENDS ${zolvira_pngs})
else()
  # The build itself does not need them; the install test and scripts/check-deb.sh report them missing.
  message(WARNING "rsvg-convert not found (Debian package librsvg2-bin): "
                  "the 48/128/256 PNG icons are not built and will not be installed")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/Package.cmake")
