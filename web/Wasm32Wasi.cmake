# Debian's clang-16 for wasm32-wasi, on wasi-libc and libc++ for wasm32. WASI_SYSROOT is a
# folder in the build tree that puts Debian's wasm32-wasi headers and libraries where clang
# looks (include/wasm32-wasi, lib/wasm32-wasi) and nothing of the host beside them.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_AR llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib CACHE FILEPATH "")
set(CMAKE_SYSROOT ${WASI_SYSROOT})
set(CMAKE_CXX_FLAGS_INIT "-isystem ${WASI_SYSROOT}/include/wasm32-wasi/c++/v1")
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
