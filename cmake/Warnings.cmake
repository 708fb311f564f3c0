# Warnings for our own targets only (third-party headers come in as system includes).
add_library(kestrafin_warnings INTERFACE)
target_compile_options(kestrafin_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
                                                    -Wno-missing-field-initializers)
if(KESTRAFIN_WERROR)
  target_compile_options(kestrafin_warnings INTERFACE -Werror)
endif()

if(KESTRAFIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
