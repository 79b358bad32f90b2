# Builds the GResource of the built-in assets:
#   /zolvira/web/...        the interface pages (web/**), plus the page libraries and the font,
#                           copied from node_modules into a staging folder of the build tree
#   /zolvira/engine/engine.js   the portal engine injected into the agency's pages
#   /zolvira/scripts/*.js   the platform layer's page scripts (the bridge), from src/platform/gtk
#   /zolvira/shell-scripts/*.js   the scripts the shell's logic evaluates in pages, from src/shell/scripts
# Sets ZOLVIRA_ASSETS_SOURCE to the generated C file.

set(ZOLVIRA_STAGE_DIR "${CMAKE_BINARY_DIR}/assets-stage")
set(ZOLVIRA_NODE_MODULES "${CMAKE_SOURCE_DIR}/node_modules")

find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# Page libraries and the display face, never committed: node_modules path -> asset path.
set(ZOLVIRA_VENDOR_COPIES
  "pdfjs-dist/build/pdf.min.mjs|web/vendor/pdf.min.mjs"
  "pdfjs-dist/build/pdf.worker.min.mjs|web/vendor/pdf.worker.min.mjs"
  "maplibre-gl/dist/maplibre-gl.mjs|web/vendor/maplibre-gl.mjs"
  "maplibre-gl/dist/maplibre-gl-shared.mjs|web/vendor/maplibre-gl-shared.mjs"
  "maplibre-gl/dist/maplibre-gl-worker.mjs|web/vendor/maplibre-gl-worker.mjs"
  "maplibre-gl/dist/maplibre-gl.css|web/vendor/maplibre-gl.css"
  "@fontsource-variable/bricolage-grotesque/files/bricolage-grotesque-latin-wght-normal.woff2|web/fonts/bricolage-grotesque.woff2"
)

set(ZOLVIRA_ASSET_ALIASES)   # names inside the resource, relative to /zolvira
set(ZOLVIRA_ASSET_DEPENDS)   # files the resource is built from
set(ZOLVIRA_STAGED)

foreach(copy IN LISTS ZOLVIRA_VENDOR_COPIES)
  string(REPLACE "|" ";" copy "${copy}")
  list(GET copy 0 from)
  list(GET copy 1 to)
  set(from "${ZOLVIRA_NODE_MODULES}/${from}")
  if(NOT EXISTS "${from}")
    message(FATAL_ERROR "Missing ${from}: run `npm ci` in ${CMAKE_SOURCE_DIR} first.")
  endif()
  add_custom_command(
    OUTPUT "${ZOLVIRA_STAGE_DIR}/${to}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${from}" "${ZOLVIRA_STAGE_DIR}/${to}"
    DEPENDS "${from}"
    COMMENT "Staging ${to}"
    VERBATIM)
  list(APPEND ZOLVIRA_ASSET_ALIASES "${to}")
  list(APPEND ZOLVIRA_STAGED "${ZOLVIRA_STAGE_DIR}/${to}")
endforeach()

# The interface pages. web/vendor and web/fonts come only from the staging folder; the module
# marker for Node, test-only files and the sample shell (a stand-in for this program in a plain
# browser) stay out of the program.
file(GLOB_RECURSE ZOLVIRA_WEB_FILES CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
     "${CMAKE_SOURCE_DIR}/web/*")
foreach(file IN LISTS ZOLVIRA_WEB_FILES)
  if(file MATCHES "^web/(vendor|fonts)/" OR file STREQUAL "web/package.json"
     OR file MATCHES "\\.(test|spec)\\.m?js$" OR file MATCHES "/(tests?|__tests__|fixtures)/"
     OR file MATCHES "(^|/)\\." OR file MATCHES "^web/sample-[^/]*$")
    continue()
  endif()
  if(file MATCHES "[<>&\"]")
    message(FATAL_ERROR "Asset name not allowed in the resource: ${file}")
  endif()
  list(APPEND ZOLVIRA_ASSET_ALIASES "${file}")
  list(APPEND ZOLVIRA_ASSET_DEPENDS "${CMAKE_SOURCE_DIR}/${file}")
endforeach()

file(GLOB ZOLVIRA_ENGINE_FILE CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/engine/engine.js")
if(ZOLVIRA_ENGINE_FILE)
  list(APPEND ZOLVIRA_ASSET_ALIASES "${ZOLVIRA_ENGINE_FILE}")
  list(APPEND ZOLVIRA_ASSET_DEPENDS "${CMAKE_SOURCE_DIR}/${ZOLVIRA_ENGINE_FILE}")
else()
  message(WARNING "engine/engine.js is missing: the portal windows will run without the engine.")
endif()

file(GLOB ZOLVIRA_SHELL_SCRIPTS CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
     "${CMAKE_SOURCE_DIR}/src/platform/gtk/*.js")

file(GLOB ZOLVIRA_LOGIC_SCRIPTS CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
     "${CMAKE_SOURCE_DIR}/src/shell/scripts/*.js")

set(ZOLVIRA_RESOURCE_ENTRIES "")
foreach(alias IN LISTS ZOLVIRA_ASSET_ALIASES)
  string(APPEND ZOLVIRA_RESOURCE_ENTRIES "    <file>${alias}</file>\n")
endforeach()
foreach(script IN LISTS ZOLVIRA_SHELL_SCRIPTS)
  get_filename_component(name "${script}" NAME)
  string(APPEND ZOLVIRA_RESOURCE_ENTRIES "    <file alias=\"scripts/${name}\">${script}</file>\n")
  list(APPEND ZOLVIRA_ASSET_DEPENDS "${CMAKE_SOURCE_DIR}/${script}")
endforeach()

foreach(script IN LISTS ZOLVIRA_LOGIC_SCRIPTS)
  get_filename_component(name "${script}" NAME)
  string(APPEND ZOLVIRA_RESOURCE_ENTRIES "    <file alias=\"shell-scripts/${name}\">${script}</file>\n")
  list(APPEND ZOLVIRA_ASSET_DEPENDS "${CMAKE_SOURCE_DIR}/${script}")
endforeach()

set(ZOLVIRA_RESOURCE_XML "${CMAKE_BINARY_DIR}/zolvira-assets.gresource.xml")
# Rewritten only when the list changes, so an unchanged tree does not rebuild the resource.
file(CONFIGURE OUTPUT "${ZOLVIRA_RESOURCE_XML}" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<gresources>
  <gresource prefix=\"/zolvira\">
@ZOLVIRA_RESOURCE_ENTRIES@  </gresource>
</gresources>
" @ONLY)

set(ZOLVIRA_ASSETS_SOURCE "${CMAKE_BINARY_DIR}/zolvira-assets.c")
add_custom_command(
  OUTPUT "${ZOLVIRA_ASSETS_SOURCE}"
  COMMAND "${GLIB_COMPILE_RESOURCES}" --target=${ZOLVIRA_ASSETS_SOURCE} --generate-source
          --c-name=zolvira_assets --sourcedir=${ZOLVIRA_STAGE_DIR} --sourcedir=${CMAKE_SOURCE_DIR}
          "${ZOLVIRA_RESOURCE_XML}"
  DEPENDS "${ZOLVIRA_RESOURCE_XML}" ${ZOLVIRA_ASSET_DEPENDS} ${ZOLVIRA_STAGED}
  COMMENT "Compiling the built-in assets"
  VERBATIM)
