# Cross build for the board: 32-bit big-endian PowerPC, Linux user space for the tests,
# freestanding for the kernel objects. Tests run under qemu-ppc with the cross sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(KIT_CROSS_TRIPLE powerpc-linux-gnu)
set(CMAKE_C_COMPILER ${KIT_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KIT_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KIT_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc -L /usr/${KIT_CROSS_TRIPLE})
