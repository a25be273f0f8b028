# Building quintaro.com, a DOS program for any 386 or later, with Debian's
# own g++: 16-bit real-mode code (-m16, which needs g++-multilib's headers),
# freestanding, linked without any library into a flat .COM image by
# src/platform/dos_com.ld. The program's core compiles unchanged; the
# platform layer is src/platform/dos.cpp.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(QUINTARO_DOS ON)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
# No C library to link a test program against: the compiler checks build a
# static library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -fno-tree-loop-distribute-patterns keeps the compiler from turning the
# loops of the program's own memcpy and memset into calls to themselves;
# -fcf-protection=none keeps out ENDBR32, which a 386 does not know.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-stack-protector -fcf-protection=none -fno-threadsafe-statics \
-fno-tree-loop-distribute-patterns -fbuiltin")
set(CMAKE_ASM_FLAGS_INIT "-m16")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--build-id=none")
