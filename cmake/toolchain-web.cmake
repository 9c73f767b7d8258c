# The intro in a web page: WebAssembly through Emscripten (Debian's
# emscripten package), the web platform backend. scripts/build-web uses it.
find_program(intro_emcc emcc REQUIRED)
# emcc is a wrapper that runs the toolchain's own folder.
get_filename_component(intro_emcc_real ${intro_emcc} REALPATH)
get_filename_component(EMSCRIPTEN_ROOT_PATH ${intro_emcc_real} DIRECTORY)
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

set(INTRO_PLATFORM web CACHE STRING "" FORCE)
