# Cross build for Debian's armhf (g++-arm-linux-gnueabihf), tests under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(cross_triple arm-linux-gnueabihf)
set(cross_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# GCC notes on every std::map and std::vector iterator that their passing changed in GCC 7.1;
# nothing here links code built before that.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
