# Builds the WebAssembly command module quintaro.wasm (wasm32-wasi) and the
# page that runs it, with Debian's clang 14 and wasm-ld against wasi-libc
# (wasi-libc, libc++-14-dev-wasm32, libclang-rt-14-dev-wasm32). The lists
# for the page come from a host build of quintaro-lists; see web/.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})  # Platform/WASI.cmake
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# The program throws nothing and asks for no type at run time; a module
# without names or debug sections is what the page downloads.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti")
# -O0 last on the link line: clang would otherwise run binaryen's wasm-opt
# on the module wherever it is installed, which rejects the module's SIMD
# and its exported stack pointer once --strip-all has dropped the section
# that names the features. web/ runs wasm-opt on each module as a step of
# its own instead, naming the features.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--strip-all -Wl,--gc-sections -O0")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Test programs run under node's WASI.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/../web/test/run-wasi.mjs)
