# Builds the GResource of the built-in assets:
#   /zolvira/web/...        the interface pages (web/**), plus the page libraries, the icons and
#                           the font, written by tools/web/copy-vendor.mjs into a staging folder
#   /zolvira/engine/engine.js   the portal engine injected into the agency's pages
#   /zolvira/scripts/*.js   the platform layer's page scripts (the bridge), from src/platform/gtk
#   /zolvira/shell-scripts/*.js   the scripts the shell's logic evaluates in pages, from src/shell/scripts
# Sets ZOLVIRA_ASSETS_SOURCE to the generated C file.

set(ZOLVIRA_STAGE_DIR "${CMAKE_BINARY_DIR}/assets-stage")
set(ZOLVIRA_NODE_MODULES "${CMAKE_SOURCE_DIR}/node_modules")

find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# Page libraries, the icons and the display face, never committed: tools/web/copy-vendor.mjs
# writes them (web/vendor/*, web/fonts/*) from node_modules into the staging folder. The files it
# writes are what it prints, one per line, relative to the web folder; a first run while
# configuring gives that list, and the build runs it again whenever one of its inputs changes.
find_program(ZOLVIRA_NODE node REQUIRED)
set(ZOLVIRA_COPY_VENDOR "${CMAKE_SOURCE_DIR}/tools/web/copy-vendor.mjs")
set(ZOLVIRA_NODE_LOCK "${ZOLVIRA_NODE_MODULES}/.package-lock.json")
if(NOT EXISTS "${ZOLVIRA_NODE_LOCK}")
  message(FATAL_ERROR "Missing ${ZOLVIRA_NODE_LOCK}: run `npm ci` in ${CMAKE_SOURCE_DIR} first.")
endif()
set(ZOLVIRA_VENDOR_COMMAND "${ZOLVIRA_NODE}" "${ZOLVIRA_COPY_VENDOR}"
    --modules "${ZOLVIRA_NODE_MODULES}" --web "${ZOLVIRA_STAGE_DIR}/web" --sources "${CMAKE_SOURCE_DIR}/web")
execute_process(COMMAND ${ZOLVIRA_VENDOR_COMMAND}
                RESULT_VARIABLE vendor_status OUTPUT_VARIABLE vendor_written ERROR_VARIABLE vendor_error)
if(NOT vendor_status EQUAL 0)
  message(FATAL_ERROR "tools/web/copy-vendor.mjs failed: ${vendor_error}")
endif()
# A changed script may write other files: configure again to learn them.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZOLVIRA_COPY_VENDOR}")
string(REGEX REPLACE "\n+$" "" vendor_written "${vendor_written}")
string(REPLACE "\n" ";" vendor_written "${vendor_written}")

set(ZOLVIRA_ASSET_ALIASES)   # names inside the resource, relative to /zolvira
set(ZOLVIRA_ASSET_DEPENDS)   # files the resource is built from
set(ZOLVIRA_VENDOR_FILES)
foreach(written IN LISTS vendor_written)
  if(NOT written MATCHES "^(vendor|fonts)/[A-Za-z0-9._@/-]+$" OR written MATCHES "(^|/)\\.")
    message(FATAL_ERROR "copy-vendor.mjs wrote an unexpected file: ${written}")
  endif()
  list(APPEND ZOLVIRA_ASSET_ALIASES "web/${written}")
  list(APPEND ZOLVIRA_VENDOR_FILES "${ZOLVIRA_STAGE_DIR}/web/${written}")
endforeach()
foreach(needed IN ITEMS vendor/icons.js vendor/maplibre-gl.mjs vendor/pdf.min.mjs fonts/bricolage-grotesque.woff2)
  if(NOT "${needed}" IN_LIST vendor_written)
    message(FATAL_ERROR "copy-vendor.mjs did not write ${needed}")
  endif()
endforeach()

# The icons bundled are the names the interface's sources use, so those sources are inputs too.
file(GLOB_RECURSE ZOLVIRA_ICON_SOURCES CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
     "${CMAKE_SOURCE_DIR}/web/*.js" "${CMAKE_SOURCE_DIR}/web/*.mjs" "${CMAKE_SOURCE_DIR}/web/*.html")
list(FILTER ZOLVIRA_ICON_SOURCES EXCLUDE REGEX "/(vendor|data)/")
list(TRANSFORM ZOLVIRA_ICON_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")

# A stamp as the output: copied files may keep the modification time of their source.
set(ZOLVIRA_VENDOR_STAMP "${CMAKE_BINARY_DIR}/assets-stage.stamp")
add_custom_command(
  OUTPUT "${ZOLVIRA_VENDOR_STAMP}"
  BYPRODUCTS ${ZOLVIRA_VENDOR_FILES}
  COMMAND ${ZOLVIRA_VENDOR_COMMAND}
  COMMAND ${CMAKE_COMMAND} -E touch "${ZOLVIRA_VENDOR_STAMP}"
  DEPENDS "${ZOLVIRA_COPY_VENDOR}" "${ZOLVIRA_NODE_LOCK}" ${ZOLVIRA_ICON_SOURCES}
  COMMENT "Staging the page libraries, the icons and the font"
  VERBATIM)
set(ZOLVIRA_STAGED "${ZOLVIRA_VENDOR_STAMP}")

# The interface pages. web/vendor and web/fonts come only from the staging folder; the module
# marker for Node, the folders' notes and test-only files stay out of the program. The sample
# shell (a stand-in for this program in a plain browser) lives beside the page tests, not here.
file(GLOB_RECURSE ZOLVIRA_WEB_FILES CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
     "${CMAKE_SOURCE_DIR}/web/*")
foreach(file IN LISTS ZOLVIRA_WEB_FILES)
  if(file MATCHES "^web/(vendor|fonts)/" OR file STREQUAL "web/package.json"
     OR file MATCHES "\\.(test|spec)\\.m?js$" OR file MATCHES "/(tests?|__tests__|fixtures)/"
     OR file MATCHES "(^|/)\\." OR file MATCHES "(^|/)README\\.md$")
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
  # engine.js is committed as the join of its parts; a part edited without joining again would
  # otherwise be built in stale, so the build stops with the command to run.
  file(GLOB ZOLVIRA_ENGINE_PARTS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/engine/parts/*.js")
  if(ZOLVIRA_ENGINE_PARTS)
    set(ZOLVIRA_ENGINE_STAMP "${CMAKE_BINARY_DIR}/engine-joined.stamp")
    add_custom_command(
      OUTPUT "${ZOLVIRA_ENGINE_STAMP}"
      COMMAND "${ZOLVIRA_NODE}" "${CMAKE_SOURCE_DIR}/engine/join.js" --check
      COMMAND ${CMAKE_COMMAND} -E touch "${ZOLVIRA_ENGINE_STAMP}"
      DEPENDS "${CMAKE_SOURCE_DIR}/engine/join.js" "${CMAKE_SOURCE_DIR}/${ZOLVIRA_ENGINE_FILE}"
              ${ZOLVIRA_ENGINE_PARTS}
      COMMENT "Checking that engine/engine.js is the join of its parts"
      VERBATIM)
    list(APPEND ZOLVIRA_STAGED "${ZOLVIRA_ENGINE_STAMP}")
  endif()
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
