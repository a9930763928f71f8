# Instrumentation of every target for the fuzz build: coverage for libFuzzer, address and
# undefined-behaviour sanitizers (fuzz/CMakeLists.txt takes the coverage off the coroutine files).
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
