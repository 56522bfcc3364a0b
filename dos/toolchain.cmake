# Cross-compiling the intro for a real PC: 16-bit real-mode code for a 386 (clang's -m16, which
# gives 32-bit instructions with the prefixes that real mode needs), freestanding, linked by lld
# with dos/vgaintro.ld into an MZ executable. The C++ headers are libstdc++'s 32-bit ones, which
# Debian's g++-multilib brings. scripts/dos.sh configures build/dos with this file.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(VGAINTRO_DOS ON)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
# The whole program is optimised at the link (LTO), so that the port and far-memory operations,
# one call each per byte the intro moves, are inlined into the loops that make them; static
# libraries of LLVM bitcode need LLVM's archiver.
set(CMAKE_AR llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)
set(CMAKE_OBJCOPY llvm-objcopy)

set(dos_flags "-m16 -march=i386 -ffreestanding -fno-pic -fno-stack-protector \
-fno-asynchronous-unwind-tables -fno-exceptions -fno-rtti -fno-threadsafe-statics -flto")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -fuse-ld=lld -flto")
# A check that the compiler works links nothing: there is no C library to link against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
