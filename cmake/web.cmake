# The web build: configured by scripts/web with Emscripten's toolchain (emcmake).
#
# Libraries: SDL2, Bullet and SQLite built for WebAssembly into PB_WEB_PREFIX by
# scripts/setup --web (scripts/build-web-libs); nlohmann-json and stb are header-only and
# come from the system's /usr/include, linked one folder at a time into the build so that
# no other system header can reach the WebAssembly compile.

set(PB_WEB_PREFIX "$ENV{HOME}/.cache/pebbleshot-web/prefix" CACHE PATH "SDL2, Bullet and SQLite built for WebAssembly")
if(NOT EXISTS "${PB_WEB_PREFIX}/lib/libSDL2.a" OR NOT EXISTS "${PB_WEB_PREFIX}/lib/libBulletDynamics.a"
   OR NOT EXISTS "${PB_WEB_PREFIX}/lib/libsqlite3.a")
  message(FATAL_ERROR "The libraries for the web build are not in ${PB_WEB_PREFIX}: run scripts/setup --web")
endif()

set(PB_WEB_HEADERS "${CMAKE_BINARY_DIR}/system-headers")
file(MAKE_DIRECTORY "${PB_WEB_HEADERS}")
foreach(dir nlohmann stb)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup --web")
  endif()
  file(CREATE_LINK "/usr/include/${dir}" "${PB_WEB_HEADERS}/${dir}" SYMBOLIC)
endforeach()
set(STB_INCLUDE_DIR "${PB_WEB_HEADERS}/stb")
set(PB_WEB_FONTS "/usr/share/fonts/truetype/dejavu")
if(NOT EXISTS "${PB_WEB_FONTS}/DejaVuSans.ttf")
  message(FATAL_ERROR "${PB_WEB_FONTS}/DejaVuSans.ttf is missing: run scripts/setup --web")
endif()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${PB_WEB_HEADERS}")

add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION "${PB_WEB_PREFIX}/lib/libsqlite3.a"
  INTERFACE_INCLUDE_DIRECTORIES "${PB_WEB_PREFIX}/include")

set(BULLET_INCLUDE_DIRS "${PB_WEB_PREFIX}/include/bullet")
set(BULLET_LIBRARIES "${PB_WEB_PREFIX}/lib/libBulletDynamics.a" "${PB_WEB_PREFIX}/lib/libBulletCollision.a"
  "${PB_WEB_PREFIX}/lib/libLinearMath.a")

add_library(SDL2::SDL2 STATIC IMPORTED)
set_target_properties(SDL2::SDL2 PROPERTIES IMPORTED_LOCATION "${PB_WEB_PREFIX}/lib/libSDL2.a"
  INTERFACE_INCLUDE_DIRECTORIES "${PB_WEB_PREFIX}/include/SDL2")

# C++20's <coroutine> under its own name (see the header), quietly.
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/cmake/web-include")
list(APPEND PB_WARNINGS -Wno-deprecated-experimental-coroutine)

# The game throws and catches (data loading); Emscripten's default would abort instead.
# WebAssembly's own exceptions: Emscripten's older JavaScript ones route every call that
# may unwind through JavaScript and made a frame many times slower.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# A routine's await hands over to the next routine as a tail call (every current browser
# runs WebAssembly tail calls).
add_compile_options(-mtail-call -msimd128)
add_link_options(-mtail-call -msimd128)

# page.html + pebbleshot.js + pebbleshot.wasm + pebbleshot.data (the packed assets): a static
# folder any web server can serve.
function(pb_add_web_page)
  add_executable(pebbleshot src/app/web_main.cpp)
  target_link_libraries(pebbleshot PRIVATE pb_app)
  target_compile_options(pebbleshot PRIVATE ${PB_WARNINGS})
  target_compile_definitions(pb_app PRIVATE PB_DEFAULT_ASSETS="/assets")
  set(shell "${CMAKE_SOURCE_DIR}/src/platform/web/page.html")
  set(script "${CMAKE_SOURCE_DIR}/src/platform/web/page.js")
  set(library "${CMAKE_SOURCE_DIR}/src/platform/web/page_library.js")
  target_link_options(pebbleshot PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
    -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 -lidbfs.js -sMINIFY_HTML=0
    "-sEXPORTED_RUNTIME_METHODS=['FS','ccall']"
    "-sEXPORTED_FUNCTIONS=['_main']"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
    # The interface font, which the desktop finds on the system.
    "SHELL:--preload-file ${PB_WEB_FONTS}/DejaVuSans.ttf@/assets/fonts/DejaVuSans.ttf"
    "SHELL:--preload-file ${PB_WEB_FONTS}/DejaVuSans-Bold.ttf@/assets/fonts/DejaVuSans-Bold.ttf"
    "SHELL:--shell-file ${shell}" "SHELL:--pre-js ${script}" "SHELL:--js-library ${library}")
  set_target_properties(pebbleshot PROPERTIES SUFFIX ".html" OUTPUT_NAME "index"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/site"
    LINK_DEPENDS "${shell};${script};${library}")
endfunction()
