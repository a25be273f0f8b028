# The WASI system for CMake releases that don't know it: static command
# modules with the .wasm suffix, linked by clang's driver with wasm-ld.
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_STATIC_LIBRARY_PREFIX lib)
set(CMAKE_STATIC_LIBRARY_SUFFIX .a)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
# clang runs binaryen's wasm-opt on the module it links whenever one is
# installed and the link's last -O is not -O0, and that wasm-opt, given
# none of the features the module uses (SIMD128, an exported mutable
# global), refuses it. The code is optimised when it is compiled, so the
# link says -O0.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> -O0 <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
