# Initial cache of the fuzz build (cmake -C fuzz/cache.cmake): clang, and
# every library instrumented for libFuzzer's coverage and the sanitizers.
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
# -Wno-unknown-warning-option: the project's warning list has GCC-only entries.
set(CMAKE_CXX_FLAGS
    "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-unknown-warning-option"
    CACHE STRING "")
set(TAVELIN_FUZZ ON CACHE BOOL "")
