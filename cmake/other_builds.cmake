# The program's other builds, made beside this one from the same sources,
# each in a build folder of its own, as part of this build's all target:
#  - quintaro.com for DOS (cmake/dos.cmake), in dos/, where the machine has
#    the 32-bit headers that -m16 needs (g++-multilib);
#  - the WebAssembly modules and the site that runs them (cmake/wasm.cmake,
#    web/), in web/, where it has node, wasm-ld, binaryen's wasm-opt and
#    the wasm32-wasi libraries (wasi-libc, libc++-14-dev-wasm32, libclang-rt-14-dev-wasm32);
#    not in the sanitized and portable builds, whose program it does not use.
# Each is built again whenever this build is, which costs nothing where
# nothing changed. What they give, for the tests:
#   QUINTARO_DOS_PROGRAM  the DOS program, where target quintaro_dos exists
#   QUINTARO_WEB_DIR      the WebAssembly build folder (quintaro.wasm,
#                         quintaro-portable.wasm, quintaro-find.wasm,
#                         site/), where target
#                         quintaro_web exists
include(ExternalProject)

include(CheckIncludeFileCXX)
block()
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)  # compiled only: nothing to link with
  check_include_file_cxx(cstring QUINTARO_HAVE_M16_HEADERS "-m16")
endblock()
if(QUINTARO_HAVE_M16_HEADERS)
  set(QUINTARO_DOS_PROGRAM ${PROJECT_BINARY_DIR}/dos/quintaro.com)
  ExternalProject_Add(quintaro_dos
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/dos
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/dos.cmake -DBUILD_TESTING=OFF
      -DQUINTARO_LISTS=OFF -DQUINTARO_WERROR=${QUINTARO_WERROR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${QUINTARO_DOS_PROGRAM})
endif()

if(NOT QUINTARO_SANITIZE AND NOT QUINTARO_PORTABLE)
  find_program(QUINTARO_NODE node)
  find_program(QUINTARO_WASM_LD wasm-ld)
  find_program(QUINTARO_WASM_OPT wasm-opt)
  file(GLOB wasm_builtins /usr/lib/llvm-*/lib/clang/*/lib/wasi/libclang_rt.builtins-wasm32.a)
  if(QUINTARO_NODE AND QUINTARO_WASM_LD AND QUINTARO_WASM_OPT AND wasm_builtins
     AND EXISTS /usr/lib/wasm32-wasi/libc++.a)
    set(QUINTARO_WEB_DIR ${PROJECT_BINARY_DIR}/web)
    # The site's lists are this build's default lists, where it makes them.
    if(TARGET lists)
      set(web_lists -DQUINTARO_WEB_LISTS=${PROJECT_BINARY_DIR}/lists)
    else()
      set(web_lists -DQUINTARO_LISTS=OFF)
    endif()
    ExternalProject_Add(quintaro_web
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${QUINTARO_WEB_DIR}
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm.cmake -DBUILD_TESTING=ON
        ${web_lists} -DQUINTARO_WERROR=${QUINTARO_WERROR}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${QUINTARO_WEB_DIR}/quintaro.wasm ${QUINTARO_WEB_DIR}/quintaro-portable.wasm
        ${QUINTARO_WEB_DIR}/quintaro-find.wasm)
    if(TARGET lists)
      add_dependencies(quintaro_web lists)
    endif()
  endif()
endif()
