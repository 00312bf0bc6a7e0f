# Use ccache when it is installed; CI and fresh clones work without it.
find_program(VELMORA_CCACHE ccache)
if(VELMORA_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${VELMORA_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${VELMORA_CCACHE}")
endif()
